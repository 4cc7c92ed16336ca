// The exported entry routine of the application library.
#include <QCoro/QCoroTask>

#include "main.h"
#include "platform/host_abi.h"

#ifdef _WIN32
#define VP_EXPORT __declspec(dllexport)
#else
#define VP_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VP_EXPORT int vp_app_entry(int argc, const char* const* argv,
                                                                  const VpHostServices* services) {
  (void)argc;
  (void)argv;  // The application does not read its arguments.
  if (!services || services->abiVersion != VP_HOST_ABI_VERSION) return 1;
  app::setHost(services);
  app::main();  // Runs on the event loop; completes once the root element runs.
  return 0;
}
