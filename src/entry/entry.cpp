#include "entry/entry.h"

namespace entry {

// Not built yet.
void enter_data_entry(DataEntry&) {}
void record_not_found(Console&) {}

}  // namespace entry
