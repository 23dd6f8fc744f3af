#include "door/door.h"
#include "host/host.h"

int main(int argc, char** argv) {
  // The run's state, zero as static storage starts; the run owns it from here.
  static nextlogon::DoorState door;
  nextlogon::RunDoor(door, nextlogon::PlatformHost(), nextlogon::CommandLine{argc, argv});
}
