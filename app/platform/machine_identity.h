#pragma once
// The hardware inventory of the machine (standard library types only).
#include <string>

namespace machine_identity {

struct InventoryRun {
  bool ran = false;        // the inventory program ran to its end within the time-out
  int exitCode = 0;
  std::string out;         // its output, UTF-8: one JSON object, possibly with text around it
  std::string err;         // its error output
  std::string failure;     // why it did not run or did not end (when !ran)
};

// Windows: runs PowerShell with the encoded inventory script and waits at most timeoutMs.
// Linux: reads /etc/machine-id, /sys/class/dmi/id, /proc, /sys/block and /sys/class/net
// below root ("/" normally) and prints the same JSON object. Blocks: run it off the UI thread.
InventoryRun runInventory(const std::string& encodedScript, int timeoutMs, const std::string& root);

// The signed-on user's name (USERNAME; on Linux USER when USERNAME is absent), "" when absent.
std::string userName();

}  // namespace machine_identity
