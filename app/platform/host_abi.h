#pragma once
// The C interface between the host program and the application library.
// The host fills VpHostServices and calls vp_app_entry; nothing else crosses.
// Plain C types only, so either side can be built apart.

#ifdef __cplusplus
extern "C" {
#endif

enum VpWindowEvent { VP_WINDOW_MAXIMIZED = 1, VP_WINDOW_RESTORED = 2 };

typedef void (*VpWindowListener)(void* user, int event);

// Window manager: drives the one top-level window of the host.
typedef struct VpWindowManager {
  void* ctx;
  // Resolves (calls back) once the window can be shown; hideTitleBar asks for no title bar.
  void (*waitUntilReadyToShow)(void* ctx, int hideTitleBar, void (*ready)(void* user), void* user);
  void (*setTitleBarHidden)(void* ctx, int hidden);
  void (*setFrameless)(void* ctx);
  void (*show)(void* ctx);
  void (*focus)(void* ctx);
  void (*restore)(void* ctx);
  int (*isMaximized)(void* ctx);
  void (*unmaximize)(void* ctx);
  void (*setResizable)(void* ctx, int resizable);
  void (*setBounds)(void* ctx, int x, int y, int width, int height);
  void (*destroy)(void* ctx);
  // One listener; a later call replaces it. Pass a null listener to remove it.
  void (*setListener)(void* ctx, VpWindowListener listener, void* user);
  // The host's content area (a QWidget* in this build) that the application fills.
  void* (*contentView)(void* ctx);
} VpWindowManager;

typedef struct VpDisplay {
  int x, y, width, height;              // full bounds, logical units
  int visibleX, visibleY, visibleWidth, visibleHeight;
  double scale;
} VpDisplay;

// Screen query: the displays and their size.
typedef struct VpScreenQuery {
  void* ctx;
  int (*primaryDisplay)(void* ctx, VpDisplay* out);  // 1 when filled
  int (*displayCount)(void* ctx);
  int (*display)(void* ctx, int index, VpDisplay* out);
} VpScreenQuery;

// SQLite loader: makes sure the SQLite library is loaded and usable.
typedef struct VpSqliteLoader {
  void* ctx;
  int (*ensureLoaded)(void* ctx);              // 1 when SQLite can be used
  const char* (*libraryVersion)(void* ctx);    // version text, or ""
} VpSqliteLoader;

typedef struct VpHostServices {
  int abiVersion;  // VP_HOST_ABI_VERSION
  const VpScreenQuery* screens;
  const VpSqliteLoader* sqlite;
  const VpWindowManager* windows;
} VpHostServices;

#define VP_HOST_ABI_VERSION 1
#define VP_APP_ENTRY_NAME "vp_app_entry"

// Entry of the application library. argv holds the arguments after the program name, UTF-8.
// The host runs the event loop after it returns; returns 0 when start-up was started.
typedef int (*VpAppEntry)(int argc, const char* const* argv, const VpHostServices* services);

#ifdef __cplusplus
}
#endif
