// vantiro-devserver: the local development back end of the demo chain.
//   vantiro-devserver [--port N] [--data DIR] [--seed FILE] [--test-control] [--demo-tables]
// Listens on 127.0.0.1 only. Port 0 picks a free port; the chosen address is printed.
// Writes a demo installer into DIR/downloads and serves it to the version feed's addresses.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <cstdio>

#include "dev_server.h"
#include "dev_so_do.h"
#include "dev_store.h"

// Sets up in order of dependence: seed, data folder, store, installer file, then the listener. A
// failure up to the installer returns 2, a failure to listen returns 1, and otherwise the exit
// code is that of the event loop.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("vantiro-devserver");
  QCommandLineParser p;
  p.addHelpOption();
  p.addOption({"port", "Port on 127.0.0.1 (0: a free one).", "port", "8787"});
  p.addOption({"data", "Folder of the SQLite file.", "dir", "devserver-data"});
  p.addOption({"seed", "Seed file (default: the built-in demo chain).", "file"});
  p.addOption({"test-control", "Enable the /__dev/ endpoints that tests use to script faults."});
  p.addOption({"demo-tables", "Give every store a table layout with named areas (kept once a terminal saves its own)."});
  p.process(app);

  // A path starting with ":/" is read from the resources built into the program, so the default
  // seed needs no file on disk.
  QFile seedFile(p.isSet("seed") ? p.value("seed") : QStringLiteral(":/devserver/seed.json"));
  if (!seedFile.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read the seed file %s\n", qPrintable(seedFile.fileName()));
    return 2;
  }
  const QByteArray seedText = seedFile.readAll();
  // With exceptions off, broken JSON gives a discarded value, which is not an object, so the next
  // check catches both bad syntax and a wrong top-level type.
  const Json seed = Json::parse(seedText.constData(), seedText.constData() + seedText.size(), nullptr, false);
  if (!seed.is_object()) {
    std::fprintf(stderr, "the seed file is not a JSON object\n");
    return 2;
  }
  const QString dir = p.value("data");
  // Also succeeds when the folder is already there, so a restart reuses the same data.
  if (!QDir().mkpath(dir)) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
    return 2;
  }
  // Declared before the server that is given it, so it is destroyed after that server.
  DevStore store;
  try {
    store.open(QDir(dir).filePath("devserver.sqlite"), seed);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  // Needs the opened store, and runs before the server starts listening.
  if (p.isSet("demo-tables")) dev_so_do::gieoSoDo(store);
  bool ok = false;
  const int port = p.value("port").toInt(&ok);
  // The range is checked before the cast to quint16, which would turn 70000 into 4464 without an
  // error.
  if (!ok || port < 0 || port > 65535) {
    std::fprintf(stderr, "bad --port\n");
    return 2;
  }
  // The demo installer the version feed describes, written into the data folder.
  const QByteArray installer = DevServer::trinhCaiMau();
  const QString installerDir = QDir(dir).filePath("downloads");
  QFile installerFile(QDir(installerDir).filePath("VantiroPOS-Setup.exe"));
  // The order matters: opening a file does not create its folder. The byte count and the flush
  // together catch a write that fails late, such as on a full disk.
  if (!QDir().mkpath(installerDir) || !installerFile.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      installerFile.write(installer) != installer.size() || !installerFile.flush()) {
    std::fprintf(stderr, "cannot write the demo installer %s\n", qPrintable(installerFile.fileName()));
    return 2;
  }
  installerFile.close();

  DevServer server(store, p.isSet("test-control"));
  // Returns the port really in use, which differs from the requested one when that is 0; a result
  // of 0 means failure.
  const quint16 bound = server.listen(QHostAddress::LocalHost, quint16(port));
  if (bound == 0) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  // Must follow listen, since with --port 0 the address is known only then.
  server.datTrinhCai(installer, QStringLiteral("http://127.0.0.1:%1").arg(bound));
  std::printf("vantiro-devserver listening on http://127.0.0.1:%u\n", unsigned(bound));
  // A seed needs "chain" with a text "ma_chuoi", and a text "username" and "password" in each
  // account; "roles", "stores" and "active" may be left out.
  std::printf("chain code: %s\n", seed["chain"]["ma_chuoi"].get<std::string>().c_str());
  std::printf("demo accounts (user / password / roles / stores):\n");
  for (const Json& a : seed["accounts"]) {
    std::printf("  %-10s / %s / %s / %s%s\n", a["username"].get<std::string>().c_str(),
                a["password"].get<std::string>().c_str(), a.value("roles", Json::array()).dump().c_str(),
                a.value("stores", Json::array()).dump().c_str(), a.value("active", true) ? "" : "  (inactive)");
  }
  // Output to a pipe is usually held in a buffer, so without this a program that started the
  // server might wait for the address line while the event loop runs.
  std::fflush(stdout);
  return app.exec();
}
