// The door: the core with the order and upgrade functions behind its menu.
#include "core/door_process.h"
#include "upgrade/upgrade_by_code.h"

int main(int argc, char** argv) {
  meridane::DoorFunctions functions;
  functions.upgradeByCode = meridane::UpgradeByCode;
  return meridane::DoorProcessMain(argc, argv, functions);
}
