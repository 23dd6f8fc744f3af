#include "door/door.h"
#include "host/host.h"

int main(int argc, char** argv) {
  // The run's state, zero as static storage starts; the run owns it from here.
  static nextlogon::DoorState door;
  nextlogon::Host& host = nextlogon::PlatformHost();
  // The process ends in one place, the platform's, whatever the run came to.
  host.Exit(nextlogon::RunDoor(door, host, nextlogon::CommandLine{argc, argv}));
}
