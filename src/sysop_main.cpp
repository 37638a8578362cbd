// meridane-sysop: the sysop's tool beside the door.
#include "sysop/sysop_program.h"

int main(int argc, char** argv) {
  return meridane::SysopMain(argc, argv);
}
