#include "door/door_state.h"
#include "host/host.h"

int main(int argc, char** argv) {
  nextlogon::SetHost(&nextlogon::PlatformHost());
  nextlogon::RunDoor(nextlogon::CommandLine{argc, argv});
}
