// The door: the core with the order and upgrade functions behind its menu.
#include "core/door_process.h"

int main(int argc, char** argv) {
  return meridane::DoorProcessMain(argc, argv, meridane::DoorFunctions{});
}
