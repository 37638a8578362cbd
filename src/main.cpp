// The door: the core, with the order and upgrade functions behind its menu.
#include "core/door_process.h"
#include "ordering/order_menu.h"
#include "upgrade/upgrade_by_code.h"

int main(int argc, char** argv) {
  meridane::DoorFunctions functions;
  functions.runOrderMenu = meridane::RunOrderMenu;
  functions.upgradeByCode = meridane::UpgradeByCode;
  return meridane::DoorProcessMain(argc, argv, std::move(functions));
}
