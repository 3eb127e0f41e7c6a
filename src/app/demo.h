// Sample books for a first look: a few rental units with a year of rents,
// their expenses and print tags, written as the program writes its records.
#pragma once
#include <vector>

#include "console/console.h"
#include "records/rentrec.h"

namespace app {

// The sample units, in record order, each with its rent total.
std::vector<records::RENTREC> demo_units();

// Writes the sample units as the whole database of the disk's folder
// (RENT.XD and PXMAXREC.XD). A failing write throws console::Failure.
void write_demo_books(console::Console& con);

}  // namespace app
