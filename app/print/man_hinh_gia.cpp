/*
 * Drives a two-line text display by opening its serial port as a file, sending one clear byte and
 * two fixed-width lines, and closing it again. hienTong collects rapid updates behind a timer that
 * ends in hien, which applies the line settings through a system tool before it opens the port.
 * nap and luu move the chosen port between the settings store and the cong field that hien and
 * hienTong read.
 */
#include "print/man_hinh_gia.h"

#include <algorithm>

#include <QCoro/QCoroProcess>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include "base/chay_nen.h"
#include "base/cho_tien_trinh.h"
#include "db/app_db.h"
#include "platform/cong_noi_tiep.h"

namespace {

// The number at the end of a name, as a sort key: "ttyUSB10" gives 10, a name without final digits
// gives 0.
int soCua(const QString& ten) {
  static const QRegularExpression so(QStringLiteral("(\\d+)$"));
  const QRegularExpressionMatch m = so.match(ten);
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

}  // namespace

ManHinhGia& ManHinhGia::chung() {
  static ManHinhGia* m = new ManHinhGia();
  return *m;
}

ManHinhGia::ManHinhGia(QObject* parent) : QObject(parent), henGio_(new QTimer(this)) {
  henGio_->setSingleShot(true);
  // The lines go in as arguments, so the coroutine keeps its own copies while hienTong may already
  // be storing newer ones.
  connect(henGio_, &QTimer::timeout, this, [this] { app::chayNen([](ManHinhGia* self, QString a, QString b) -> QCoro::Task<> {
                                                      auto job = self->hien(a, b);
                                                      co_await job;
                                                    }(this, dong1_, dong2_)); });
}

QByteArray ManHinhGia::dongHienThi(const QString& text) {
  QByteArray out(20, ' ');
  const QString t = text.left(20);
  for (qsizetype i = 0; i < t.size(); ++i) {
    const char16_t c = t[i].unicode();
    out[i] = c < 256 ? char(c) : '?';
  }
  return out;
}

QString ManHinhGia::duongDan(const QString& tenCong) {
  if (tenCong.startsWith(QLatin1Char('/'))) return tenCong;
#ifdef Q_OS_WIN
  return QStringLiteral("\\\\.\\") + tenCong;
#else
  return QStringLiteral("/dev/") + tenCong;
#endif
}

QCoro::Task<> ManHinhGia::datThamSo(QString tenCong) {
  if (daDatThamSo.contains(tenCong)) co_return;
  QProcess p;
#ifdef Q_OS_WIN
  // "mode" gets the name as its own argument; only COMn is a port name there.
  static const QRegularExpression tenCom(QStringLiteral("^COM[0-9]{1,3}$"), QRegularExpression::CaseInsensitiveOption);
  if (!tenCom.match(tenCong).hasMatch()) co_return;
  p.start(QStringLiteral("mode.com"), {tenCong + QLatin1Char(':'), QStringLiteral("BAUD=9600"), QStringLiteral("PARITY=N"),
                                   QStringLiteral("DATA=8"), QStringLiteral("STOP=1")});
#else
  p.start(QStringLiteral("stty"), {QStringLiteral("-F"), duongDan(tenCong), QStringLiteral("9600"), QStringLiteral("-parenb"),
                                   QStringLiteral("cs8"), QStringLiteral("-cstopb")});
#endif
  auto started = cho_tien_trinh::batDau(&p);
  // Returning here leaves the port unremembered, so the next write tries the tool again.
  if (!co_await started) co_return;  // the tool cannot run: the write is tried all the same
  auto done = qCoro(p).waitForFinished();
  co_await done;
  daDatThamSo.insert(tenCong);
}

QCoro::Task<std::optional<QString>> ManHinhGia::hien(QString dong1, QString dong2, std::optional<QString> congThu) {
  // A congThu that is present but empty does not fall back to cong; it ends in the error text
  // below.
  const QString ten = congThu.value_or(cong.value_or(QString()));
  if (ten.isEmpty()) co_return QStringLiteral("No COM port selected.");
  ++dangGhi_;
  // A count rather than a flag, because calls of hien can overlap at their awaits; the guard
  // lowers it on every way out.
  const auto xong = qScopeGuard([this] { --dangGhi_; });
  auto settings = datThamSo(ten);
  co_await settings;
  QFile f(duongDan(ten));
  // Append keeps WriteOnly from asking for truncation, and Unbuffered makes a failed write show at
  // write() instead of later.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
    daDatThamSo.remove(ten);
    co_return f.errorString();
  }
  // 1 + 20 + 20 bytes with no line break between, so the first line must fill its 20 places for
  // the second to start where it should.
  const QByteArray parts[3] = {QByteArray(1, '\x0c'), dongHienThi(dong1), dongHienThi(dong2)};
  for (const QByteArray& b : parts) {
    if (f.write(b) != b.size()) {
      daDatThamSo.remove(ten);
      co_return f.errorString();
    }
  }
  f.close();
  co_return std::nullopt;
}

void ManHinhGia::hienTong(const QString& dong1, const QString& dong2) {
  if (!cong) return;
  dong1_ = dong1;
  dong2_ = dong2;
  // Starting a running timer begins its wait anew: with 200 ms, calls at 0 and 150 ms give one
  // write at 350 ms, with the later texts.
  henGio_->start(henMs);
}

QStringList ManHinhGia::dsCong() {
  QStringList ds;
  for (const std::string& ten : cong_noi_tiep::dsCong()) ds << QString::fromStdString(ten);
  // The serial ports by their number, then the ports named by their path (pseudo-terminals).
  std::stable_sort(ds.begin(), ds.end(), [](const QString& a, const QString& b) {
    // Plain names come before paths; within each group the number decides, so COM3 precedes COM10,
    // which a text sort would reverse.
    const bool ra = a.startsWith(QLatin1Char('/')), rb = b.startsWith(QLatin1Char('/'));
    if (ra != rb) return rb;
    return soCua(a) < soCua(b);
  });
  return ds;
}

std::optional<QString> ManHinhGia::congDau(const QStringList& ds) {
  for (const QString& ten : ds)
    if (!ten.startsWith(QLatin1Char('/'))) return ten;
  return std::nullopt;
}

QCoro::Task<> ManHinhGia::nap(std::shared_ptr<AppDb> db) {
  if (!db) co_return;
  std::optional<QString> port, macDinh;
  // Both settings are read before cong is touched, so a failed read leaves the port in use as it
  // was.
  try {
    auto a = db->getSetting(QStringLiteral("vfd.port"));
    port = co_await a;
    auto b = db->getSetting(QStringLiteral("vfd.default"));
    macDinh = co_await b;
  } catch (...) {
    co_return;
  }
  cong = port && !port->trimmed().isEmpty() ? std::optional<QString>(port->trimmed()) : std::nullopt;
  if (!cong && macDinh == QStringLiteral("1")) cong = congDau(dsCong());
}

QCoro::Task<> ManHinhGia::luu(std::shared_ptr<AppDb> db, std::optional<QString> tenCong, bool dungCongDau) {
  if (!db) co_return;
  // The port in use changes only after both settings are stored; a raise from either one leaves it
  // unchanged.
  auto a = db->setSetting(QStringLiteral("vfd.port"), tenCong.value_or(QString()));
  co_await a;
  auto b = db->setSetting(QStringLiteral("vfd.default"), dungCongDau ? QStringLiteral("1") : QStringLiteral("0"));
  co_await b;
  ManHinhGia& m = chung();
  m.cong = tenCong && !tenCong->isEmpty() ? tenCong : std::nullopt;
  m.daDatThamSo.clear();
}
