// The door: the core, with the order and upgrade functions behind its menu
// and their checks in `--check`, in the order a call meets them.
#include "core/door_process.h"
#include "ordering/order_checks.h"
#include "ordering/order_menu.h"
#include "upgrade/upgrade_by_code.h"
#include "upgrade/upgrade_checks.h"

int main(int argc, char** argv) {
  meridane::DoorFunctions functions;
  functions.runOrderMenu = meridane::RunOrderMenu;
  functions.upgradeByCode = meridane::UpgradeByCode;
  functions.nodeChecks = {meridane::CheckOrderSteps, meridane::CheckUpgradeSteps};
  return meridane::DoorProcessMain(argc, argv, std::move(functions));
}
