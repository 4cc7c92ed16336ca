// A new process whose first use of the allocator's hand-back is eight threads at once.
#include <atomic>
#include <thread>
#include <vector>

#include "platform/bo_nho.h"

int main() {
  std::atomic<bool> di{false};
  std::vector<std::thread> luong;
  for (int i = 0; i < 8; ++i)
    luong.emplace_back([&di] {
      while (!di.load()) std::this_thread::yield();
      bo_nho::traLai();
    });
  di = true;
  for (std::thread& t : luong) t.join();
  return 0;
}
