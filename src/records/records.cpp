#include "records/records.h"

namespace records {

RENTREC cleared_record() {
  RENTREC r;
  r.UNITNAME.fill(' ');
  r.TENANTNAME.fill(' ');
  r.UNITADDR.fill(' ');
  r.UNITCITY.fill(' ');
  r.UNITSTATE.fill(' ');
  r.UNITZIP.fill(' ');
  r.PRINTTAG = 'Y';
  return r;
}

// Not built yet.
void READCOUNT(Console&, int16_t& RECCOUNT) { RECCOUNT = 0; }
void WRITEREC(Console&, const RENTREC&, int) {}
void WRITECOUNT(Console&, int16_t) {}
void DELREC(Console&, RENTREC&, int) {}
void read_record(Console& con, int file, int n, RENTREC& rec) {
  uint8_t bytes[kRecordLength];
  con.get_record(file, n, bytes);
  rec = deserialize(bytes);
}
void erase_files(Console&) {}
void missing_data_file_handler(Console&) {}
void recover_data_files(Console&) {}

}  // namespace records
