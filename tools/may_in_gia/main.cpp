// may_in_gia: a receipt printer without hardware. It listens on 127.0.0.1, answers the status
// questions of the print service like a healthy printer (or as the options say) and writes each
// job it receives as readable text, to the console or appended to a file.
// With --png DIR the whole printout of each job (raster images, text, QR code, barcode, cut) is
// also drawn as DIR/job-N.png, so that a bill can be looked at as it would come out.
//   may_in_gia [--port N] [--out FILE] [--png DIR] [--status both|eot|gs|none] [--paper-out]
//             [--cover-open] [--answers N] [--slow BYTES [--jam BYTES]]
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "may_in_gia.h"

int main(int argc, char** argv) {
  // Drawing the text of a printout needs fonts, not a screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName("may_in_gia");
  QCommandLineParser p;
  p.setApplicationDescription("A fake ESC/POS receipt printer on 127.0.0.1 that prints each job as text.");
  p.addHelpOption();
  p.addOption({"port", "Port on 127.0.0.1 (0: a free one).", "port", "9100"});
  p.addOption({"out", "Append the jobs to this file instead of the console.", "file"});
  p.addOption({"status", "Status queries answered: both, eot, gs or none.", "which", "both"});
  p.addOption({"paper-out", "Report the paper as out (nothing will print)."});
  p.addOption({"cover-open", "Report the cover as open (nothing will print)."});
  p.addOption({"png", "Draw the printout of each job as a PNG file in this folder.", "dir"});
  p.addOption({"answers", "Answer every status question this many times (1 to 9).", "n", "1"});
  p.addOption({"slow", "Read at most this many bytes every 10 ms (0: as they come).", "bytes", "0"});
  p.addOption({"jam", "With --slow: stop reading a job after this many bytes, as a jammed printer (0: never).", "bytes", "0"});
  p.process(app);

  bool ok = false;
  const int port = p.value("port").toInt(&ok);
  if (!ok || port < 0 || port > 65535) {
    std::fprintf(stderr, "bad --port\n");
    return 2;
  }
  MayInGia printer;
  const int answers = p.value("answers").toInt(&ok);
  if (!ok || answers < 1 || answers > 9) {
    std::fprintf(stderr, "bad --answers (1 to 9)\n");
    return 2;
  }
  printer.kichBan.soLanTraLoi = answers;
  const int slow = p.value("slow").toInt(&ok);
  if (!ok || slow < 0 || slow > 1048576) {
    std::fprintf(stderr, "bad --slow (0 to 1048576)\n");
    return 2;
  }
  printer.docCham = slow;
  const qint64 jam = p.value("jam").toLongLong(&ok);
  if (!ok || jam < 0 || (jam > 0 && slow == 0)) {
    std::fprintf(stderr, "bad --jam (0 or more, with --slow)\n");
    return 2;
  }
  printer.docToiDa = jam;
  const QString which = p.value("status");
  MayInGia::TrangThai& tt = printer.kichBan.truoc;
  if (which == QLatin1String("eot")) tt.gs.reset();
  else if (which == QLatin1String("gs")) tt.eot2.reset(), tt.eot4.reset();
  else if (which == QLatin1String("none")) tt.eot2.reset(), tt.eot4.reset(), tt.gs.reset();
  else if (which != QLatin1String("both")) {
    std::fprintf(stderr, "bad --status (both, eot, gs or none)\n");
    return 2;
  }
  if (p.isSet("paper-out")) {
    if (tt.eot2) tt.eot2 = quint8(0x12 | 0x20);
    if (tt.gs) tt.gs = quint8(0x0C);
  }
  if (p.isSet("cover-open") && tt.eot2) tt.eot2 = quint8(*tt.eot2 | 0x04);
  printer.kichBan.hang = QByteArray("Vantiro");
  printer.kichBan.model = QByteArray("Fake printer");
  printer.kichBan.fw = QByteArray("1.0");
  if (!printer.batDau(quint16(port))) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::printf("fake printer listening on 127.0.0.1:%u\n", printer.port());
  std::fflush(stdout);

  const QString outFile = p.value("out");
  QObject::connect(&printer, &MayInGia::dongKetNoi, &app, [&](int index) {
    const MayInGia::KetNoi& k = printer.ketNoi().at(index);
    if (k.duLieu.isEmpty()) return;  // a status check only
    QString text = QStringLiteral("---- job %1, %2 bytes, %3 ----\n")
                       .arg(index + 1)
                       .arg(k.duLieu.size())
                       .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    for (const QString& line : MayInGia::giaiMa(k.duLieu)) text += line + QLatin1Char('\n');
    if (p.isSet("png")) {
      QDir().mkpath(p.value("png"));
      const QString path = QDir(p.value("png")).absoluteFilePath(QStringLiteral("job-%1.png").arg(index + 1));
      text += MayInGia::anhBanIn(k.duLieu).save(path) ? "[saved " + path + "]\n" : "[cannot save " + path + "]\n";
    }
    if (outFile.isEmpty()) {
      std::fputs(text.toLocal8Bit().constData(), stdout);
      std::fflush(stdout);
      return;
    }
    QFile f(outFile);
    if (f.open(QIODevice::Append | QIODevice::Text)) f.write(text.toUtf8());
    else std::fprintf(stderr, "cannot write %s\n", qPrintable(outFile));
  });
  return app.exec();
}
