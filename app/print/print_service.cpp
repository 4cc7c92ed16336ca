/*
 * Sends finished print jobs to network printers over TCP, or to a Windows printer for bills, and
 * reports whether they were printed. A network job connects, asks the printer's state, sends the
 * bytes with a question behind them, and takes the answer to that question as the confirmation.
 * Which question a printer answers is learned on first contact, kept in cachHoi_ and stored, and
 * it decides both how later jobs are checked and how they are confirmed. A printer that answers
 * nothing is still printed to, and its job counts once every byte was taken. Failures come back as
 * English texts, which loiHien translates for display.
 */
#include "print/print_service.h"

#include <algorithm>
#include <chrono>

#include <QCoro/QCoroAbstractSocket>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <QCoro/QCoroSignal>

#include "base/chay_nen.h"
#include "base/cho_hen_gio.h"
#include "base/nhat_ky_app.h"
#include "i18n/ngon_ngu.h"
#include "platform/ket_noi_tcp.h"
#include "print/may_in_windows.h"
#include "print/printer_config.h"
#include "print/tra_loi_may_in.h"
#include "services/toan_cuc.h"

namespace {

// The answers to kEot2 and kEot4 are read by lyDoTrangThai, those to kGsR by lyDoGs. In ESC/POS
// the first two are answered on receipt and the last one in its turn among the print data, so kGsR
// behind a job tells more than kEot2 does.
const QByteArray kEot2("\x10\x04\x02", 3);
const QByteArray kEot4("\x10\x04\x04", 3);
const QByteArray kGsR("\x1d\x72\x01", 3);
const QByteArray kGsI66("\x1d\x49\x42", 3);
const QByteArray kGsI67("\x1d\x49\x43", 3);
const QByteArray kGsI65("\x1d\x49\x41", 3);

// Stands in cachHoi_ for a printer that answered no question. ghiCach leaves it out of the stored
// document, so it lasts only as long as this object.
const QString kKhong = QStringLiteral("khong");

// The outcomes are English; the callers show them through PrintService::loiHien.
QString dung(const QString& lyDo) { return ngon_ngu::dien("printer stopped while printing — {0}; the ticket may be incomplete", {lyDo}); }

// loiHien cuts the part before {0} off again, so both work from this one text.
const QString kChuaIn = ngon_ngu::goc("not printed — {0}");
const QString kKhongTraLoi = ngon_ngu::goc(
    "the printer is not answering (busy, stuck, or still holding another connection) — the ticket was NOT sent; check the printer, then print again");
const QString kGsKhongXacNhan = ngon_ngu::goc(
    "the printer did not confirm the ticket was printed (out of paper, cover open or not answering?) — check the printer");
const QString kEotKhongXacNhan = ngon_ngu::goc("the printer did not confirm it received the ticket — check the printer, then print again");
const QString kKhongKetNoi = ngon_ngu::goc("cannot connect");

// A socket that failed or broke.
struct LoiSocket {
  QString thongBao;
};

// Connects within ms; false at once on a refusal (QCoro's connect waits out its time-out).
QCoro::Task<bool> ketNoi(QTcpSocket& s, const QString& host, quint16 port, int ms) {
  // One timer stands for three events: connected and errorOccurred restart it at 0 ms, and
  // otherwise it runs out after ms. The coroutine therefore has a single thing to wait for.
  QTimer t;
  t.setSingleShot(true);
  QObject::connect(&s, &QAbstractSocket::connected, &t, [&t] { t.start(0); });
  QObject::connect(&s, &QAbstractSocket::errorOccurred, &t, [&t] { t.start(0); });
  t.start(ms);
  s.connectToHost(host, port);
  // An attempt that is already settled here needs no wait.
  if (s.state() != QAbstractSocket::ConnectedState && s.state() != QAbstractSocket::UnconnectedState) {
    ChoHenGio fired(&t);
    co_await fired;
  }
  // The timer does not tell which event fired it, so the socket's state gives the result.
  co_return s.state() == QAbstractSocket::ConnectedState;
}

// What the printer took of a job.
struct Nhan {
  bool het = false;    // every byte
  bool coNhan = false; // at least one byte
  qint64 hetLuc = 0;   // when the last byte was taken (ms of the job's timer)
};

// Waits until every byte written to s was taken by the printer: none left in the socket's
// buffer and, where the system tells, none unacknowledged by the printer. A slow printer is
// waited for as long as it goes on taking bytes: it gives up only when no byte was taken for ms,
// or when the whole wait passed toiDaMs. An answer that came in before the last byte answers a
// question asked before it, so it is dropped; what comes after is left for the reader.
QCoro::Task<Nhan> choNhanHet(QTcpSocket& s, TraLoiMayIn& reader, qint64 tong, int ms, qint64 toiDaMs, int thamDo) {
  QElapsedTimer t;
  t.start();
  Nhan kq;
  // Starts at the size of the job, so the first drop below it already counts as a byte taken.
  qint64 conTruoc = tong;
  qint64 tienLuc = 0;  // when a byte was last taken
  for (;;) {
    // The socket's buffer fills only from the event loop, so the look and the drop see the
    // same bytes.
    const bool noi = s.state() == QAbstractSocket::ConnectedState;
    if (noi) {
      const std::optional<std::int64_t> chua = ket_noi_tcp::chuaXacNhan(s.socketDescriptor());
      // Bytes still in the socket plus bytes sent but not acknowledged. With 6000 to send, 1000 in
      // the socket and 500 unacknowledged, 1500 are left and 4500 were taken. Where the system
      // tells nothing, the second part counts as 0.
      const qint64 con = s.bytesToWrite() + (chua ? *chua : 0);
      if (con < conTruoc) {
        conTruoc = con;
        tienLuc = t.elapsed();
        kq.coNhan = true;
      }
      if (con == 0) {
        kq.het = true;
        kq.hetLuc = t.elapsed();
        co_return kq;
      }
    }
    reader.boQua();
    const qint64 now = t.elapsed();
    // The smaller of two limits: ms since the last progress, and toiDaMs since the start. Each
    // byte taken renews the first but not the second.
    const qint64 conLai = std::min<qint64>(ms - (now - tienLuc), toiDaMs - now);
    if (!noi || conLai <= 0) co_return kq;
    // Serves as the pause between two looks, at most thamDo long. The event loop runs meanwhile
    // and writes out the socket's buffer; incoming data ends the pause early.
    auto more = qCoro(s).waitForReadyRead(int(std::min<qint64>(thamDo, conLai)));
    co_await more;
  }
}

// Closes s without a reset: what is left to write goes out first (at most ms), then the end of
// data, and the printer's last answers are read until it closes its side (within ms).
QCoro::Task<> dongSocket(QTcpSocket& s, int ms) {
  if (s.state() == QAbstractSocket::UnconnectedState) co_return;
  QElapsedTimer t;
  t.start();
  // Gives the remaining bytes their chance first, with the same ms budget that covers the steps
  // after it.
  while (s.state() == QAbstractSocket::ConnectedState && s.bytesToWrite() > 0 && t.elapsed() < ms) {
    auto written = qCoro(s).waitForBytesWritten(int(ms - t.elapsed()));
    if (!co_await written) break;
  }
  s.readAll();
  // Ending only the sending side makes sense when everything was written and the connection still
  // stands. In any other case, or when that call fails, the socket is disconnected as a whole.
  if (s.state() != QAbstractSocket::ConnectedState || s.bytesToWrite() > 0 ||
      !ket_noi_tcp::dongChieuGui(s.socketDescriptor())) {
    s.disconnectFromHost();
    if (s.state() != QAbstractSocket::UnconnectedState) {
      auto wait = qCoro(s).waitForDisconnected(int(std::max<qint64>(ms - t.elapsed(), 0)));
      co_await wait;
    }
    co_return;
  }
  // Answers that arrive now are read and thrown away: closing a socket with unread data can reset
  // the connection.
  while (s.state() == QAbstractSocket::ConnectedState && t.elapsed() < ms) {
    auto more = qCoro(s).waitForReadyRead(int(ms - t.elapsed()));
    co_await more;
    s.readAll();
  }
  s.readAll();
}

}  // namespace

// db and clock are moved into their members first, so the default objects are built from db_ and
// clock_. Members are initialised in the order of their declaration, which means these two have to
// be declared before moc_ and danhTinh_.
PrintService::PrintService(nho_may_in::LayCsdl db, Clock clock, std::shared_ptr<MocMayIn> moc,
                           std::shared_ptr<DanhTinhMayIn> danhTinh, InRaw inRaw)
    : db_(std::move(db)),
      clock_(std::move(clock)),
      moc_(moc ? std::move(moc) : std::make_shared<MocMayIn>(db_, clock_)),
      danhTinh_(danhTinh ? std::move(danhTinh) : std::make_shared<DanhTinhMayIn>(db_, clock_)),
      inRaw_(inRaw ? std::move(inRaw) : InRaw([](QString name, QByteArray bytes) {
        return MayInWindows::inRaw(std::move(name), std::move(bytes));
      })) {}

PrintService::~PrintService() = default;

// The shared instance is created at the first call and never deleted, so tasks still running at
// exit do not lose it. The database is passed as a function and looked up when it is needed.
PrintService& PrintService::chung() {
  static PrintService* one = new PrintService([] { return app::db(); });
  return *one;
}

// The first match wins, so a byte with both 4 and 32 set reports the open cover. No value means
// that no fault was reported, which is also the result when an answer is absent or does not have
// the expected form.
std::optional<QString> PrintService::lyDoTrangThai(std::optional<quint8> s2, std::optional<quint8> s4) {
  if (s2 && TraLoiMayIn::hopEot(*s2)) {
    if (*s2 & 4) return ngon_ngu::goc("cover is open");
    if (*s2 & 32) return ngon_ngu::goc("out of paper");
    if (*s2 & 64) return ngon_ngu::goc("printer error");
  }
  if (s4 && TraLoiMayIn::hopEot(*s4) && (*s4 & 0x60)) return ngon_ngu::goc("out of paper");
  return std::nullopt;
}

std::optional<QString> PrintService::lyDoGs(std::optional<quint8> g) {
  if (g && TraLoiMayIn::hopGs(*g) && (*g & 0x0C)) return ngon_ngu::goc("out of paper");
  return std::nullopt;
}

// With daNoiChuaIn the lead-in is cut before translation: "not printed — out of paper" becomes
// "out of paper". Other texts are translated whole.
QString PrintService::loiHien(const QString& loi, bool daNoiChuaIn) {
  QString t = loi.trimmed();
  if (daNoiChuaIn) {
    static const QString dau = QString(kChuaIn).remove(QStringLiteral("{0}"));
    if (t.startsWith(dau)) t = t.mid(dau.size());
  }
  return NgonNgu::dich(t);
}

// One millisecond is added for every 20 bytes, so 40,000 bytes add 2000 ms to xacNhanGoc, up to
// the limit xacNhanToiDa. A negative n counts as 0.
int PrintService::choXacNhanMs(qint64 n, const ThoiGian& hen) {
  return int(std::min<qint64>(qint64(hen.xacNhanGoc) + std::max<qint64>(n, 0) / 20, hen.xacNhanToiDa));
}

// "eot+gs" is reported as "eot", since the difference matters only inside the sending. No value
// means that nothing is known of this printer yet.
std::optional<QString> PrintService::cachHoi(const QString& ip, qint64 port) const {
  const auto it = cachHoi_.constFind(MocMayIn::khoaMang(ip, port));
  if (it == cachHoi_.cend()) return std::nullopt;
  return *it == QLatin1String("eot+gs") ? QStringLiteral("eot") : *it;
}

QCoro::Task<> PrintService::napCach() {
  if (daNap_) co_return;
  // Set before the first wait, so that a job starting during the read does not start a second one.
  daNap_ = true;
  auto read = nho_may_in::docDoiTuong(db_ ? db_() : nullptr, kCachHoi);
  const std::optional<Json> doc = co_await read;
  if (!doc) co_return;
  for (const auto& [k, v] : doc->items()) {
    const QString key = QString::fromStdString(k);
    // A method learned while the read was under way is newer than the stored one and stays.
    if (!cachHoi_.contains(key)) cachHoi_.insert(key, doc_json::vanBan(v).value_or(QString()));
  }
}

// Stores the whole map, not just this entry, and does so in the background. An unchanged method
// returns early and writes nothing.
void PrintService::ghiCach(const QString& key, const QString& method) {
  if (cachHoi_.value(key) == method) return;
  cachHoi_.insert(key, method);
  khongLuc_.remove(key);
  Json o = Json::object();
  QStringList keys = cachHoi_.keys();
  keys.sort();
  for (const QString& k : keys)
    if (cachHoi_.value(k) != kKhong) o[k.toStdString()] = cachHoi_.value(k).toStdString();
  app::chayNen(nho_may_in::ghiLang(db_ ? db_() : nullptr, kCachHoi, QString::fromStdString(o.dump())));
}

// Asks for the state before anything is printed. A printer with a known method gets three tries,
// because its silence will stop the job; an unknown one gets a single try, because silence is
// accepted from it.
QCoro::Task<PrintService::HoiTruoc> PrintService::hoiTruoc(TraLoiMayIn& r, QString key) {
  const QString cach = cachHoi_.value(key);
  const bool biet = !cach.isEmpty() && cach != kKhong;
  const int lan = biet ? 3 : 1;
  const int cho = biet ? hen.hoiDaBiet : hen.hoiChuaBiet;
  for (int i = 0; i < lan; ++i) {
    if (cach != QLatin1String("gs")) {
      auto ask2 = r.hoiHop(kEot2, cho, TraLoiMayIn::hopEot);
      const std::optional<quint8> s2 = co_await ask2;
      if (s2) {
        auto ask4 = r.hoiHop(kEot4, hen.eot4, TraLoiMayIn::hopEot);
        const std::optional<quint8> s4 = co_await ask4;
        std::optional<quint8> g;
        // The first EOT answer from an unknown printer leads to a GS question as well. If that is
        // answered too, the method becomes "eot+gs" and later jobs are confirmed by GS.
        if (!biet) {
          auto askG = r.hoiHop(kGsR, hen.gsThem, TraLoiMayIn::hopGs);
          g = co_await askG;
          ghiCach(key, g ? QStringLiteral("eot+gs") : QStringLiteral("eot"));
        }
        std::optional<QString> loi = lyDoTrangThai(s2, s4);
        if (!loi) loi = lyDoGs(g);
        co_return HoiTruoc{loi, true};
      }
      // A printer known for "eot" is not asked by GS. One known for "eot+gs" goes on to it when
      // EOT brought no answer.
      if (cach == QLatin1String("eot")) continue;
    }
    auto askG = r.hoiHop(kGsR, cho, TraLoiMayIn::hopGs);
    const std::optional<quint8> g = co_await askG;
    if (g) {
      if (!biet) ghiCach(key, QStringLiteral("gs"));
      co_return HoiTruoc{lyDoGs(g), true};
    }
  }
  // Only a printer without a known method is marked silent, together with the time. A known one
  // keeps its method, and the result without traLoi makes guiViec hold the ticket back.
  if (!biet) {
    // Entered when a printer is first found silent, not again while it is already marked so.
    if (cach != kKhong) khongBaoMoi.insert(key);
    cachHoi_.insert(key, kKhong);
    khongLuc_.insert(key, bayGio());
  }
  co_return HoiTruoc{};
}

QCoro::Task<std::optional<QString>> PrintService::send(QString ip, qint64 port, QByteArray bytes) {
  auto job = guiViec(std::move(ip), port, std::move(bytes));
  const KetQuaGui kq = co_await job;
  co_return kq.loi;
}

QCoro::Task<KetQuaGui> PrintService::guiViec(QString ip, qint64 port, QByteArray bytes) {
  QElapsedTimer t0;
  t0.start();
  const QString key = MocMayIn::khoaMang(ip, port);
  std::optional<QString> ketQua;
  bool daIn = false;
  bool coNhan = false;  // the printer took a byte of the job
  // reader works on this socket, so the socket has to outlive its use; the end of the method
  // therefore stops reader first and destroys the socket last.
  auto socket = std::make_unique<QTcpSocket>();
  TraLoiMayIn reader(*socket);
  try {
    auto loadCache = napCach();
    co_await loadCache;
    auto loadIdentity = danhTinh_->tai();
    co_await loadIdentity;
    if (port < 1 || port > 65535) throw LoiSocket{QStringLiteral("port %1 is out of range").arg(port)};
    auto connect = ketNoi(*socket, ip.trimmed(), quint16(port), hen.ketNoi);
    if (!co_await connect)
      throw LoiSocket{socket->error() == QAbstractSocket::UnknownSocketError ? QStringLiteral("connection timed out")
                                                                             : socket->errorString()};

    HoiTruoc hoi;
    // A printer found silent less than hen.imLang ago is not asked again, which saves the job the
    // wait for answers that did not come last time.
    const bool imLang = cachHoi_.value(key) == kKhong && khongLuc_.contains(key) &&
                        bayGio() - khongLuc_.value(key) < hen.imLang;
    if (!imLang) {
      auto ask = hoiTruoc(reader, key);
      hoi = co_await ask;
    }
    // Read after hoiTruoc, which may just have learned the method. A reported fault or a known
    // printer's silence ends the job before any byte of it is sent.
    const QString cach = cachHoi_.value(key, kKhong);
    if (hoi.loi) {
      ketQua = ngon_ngu::dien(kChuaIn, {*hoi.loi});
    } else if (cach != kKhong && !hoi.traLoi) {
      ketQua = kKhongTraLoi;
    } else {
      const bool coGs = cach == QLatin1String("gs") || cach == QLatin1String("eot+gs");
      const bool coEot = cach == QLatin1String("eot");
      // The question behind the job is answered once the printer read that far; answers to the
      // questions before it (a printer may answer each more than once) never count.
      reader.boQua();
      // The question travels in the same write as the job, directly behind its last byte. A silent
      // printer gets the bare job.
      const QByteArray viec = coGs ? bytes + kGsR : coEot ? bytes + kEot2 : bytes;
      reader.gui(viec);
      const int cho = choXacNhanMs(bytes.size(), hen);
      // Started kilobytes count in full: 2500 bytes make (2500 + 1023) / 1024 = 3, so 3 *
      // hen.nhanMsMoiKb is added to the limit.
      const qint64 toiDa = qint64(hen.xacNhanToiDa) + (viec.size() + 1023) / 1024 * hen.nhanMsMoiKb;
      QElapsedTimer tw;
      tw.start();
      auto taken = choNhanHet(*socket, reader, viec.size(), cho, toiDa, hen.thamDo);
      const Nhan nhan = co_await taken;
      const bool nhanHet = nhan.het;
      coNhan = nhan.coNhan;
      // The confirmation wait counts from the last byte taken.
      const int conLai = int(std::max<qint64>(cho - (tw.elapsed() - nhan.hetLuc), 0));
      if (coGs) {
        std::optional<quint8> g;
        // Without the last byte taken the question has not arrived either, so there is nothing to
        // wait for.
        if (nhanHet) {
          auto wait = reader.cho(conLai, TraLoiMayIn::hopGs);
          g = co_await wait;
        }
        if (g) {
          if (const auto lyDo = lyDoGs(g)) ketQua = dung(*lyDo);
          else daIn = true;
        } else {
          // The confirmation is missing, but an "eot+gs" printer can still be asked for the cause,
          // such as an open cover. The job counts as failed whether or not it names one.
          std::optional<QString> lyDo;
          if (cach == QLatin1String("eot+gs")) {
            auto ask2 = reader.hoiHop(kEot2, hen.eot2SauIn, TraLoiMayIn::hopEot);
            const std::optional<quint8> s2 = co_await ask2;
            auto ask4 = reader.hoiHop(kEot4, hen.eot4SauIn, TraLoiMayIn::hopEot);
            const std::optional<quint8> s4 = co_await ask4;
            lyDo = lyDoTrangThai(s2, s4);
          }
          ketQua = lyDo ? dung(*lyDo) : kGsKhongXacNhan;
        }
      } else if (coEot) {
        std::optional<quint8> s2;
        if (nhanHet) {
          auto wait = reader.cho(conLai, TraLoiMayIn::hopEot);
          s2 = co_await wait;
        }
        if (!s2) ketQua = kEotKhongXacNhan;
        else if (const auto lyDo = lyDoTrangThai(s2, std::nullopt)) ketQua = dung(*lyDo);
        else daIn = true;
      } else {
        // No confirmation from a silent printer: the job counts as printed once the printer
        // took every byte; a connection that breaks before that did not take them.
        if (nhanHet) daIn = true;
        else if (socket->state() != QAbstractSocket::ConnectedState) throw LoiSocket{socket->errorString()};
        else ketQua = kEotKhongXacNhan;
      }
      // The identity is asked after a confirmed job and only from a printer known to answer, so
      // that it neither delays the ticket nor waits on a silent printer.
      if (daIn && cach != kKhong && danhTinh_->canHoiHang(key)) {
        try {
          auto a = reader.hoiChuoi(kGsI66, hen.hang);
          const std::optional<QString> hang = co_await a;
          auto b = reader.hoiChuoi(kGsI67, hen.modelFw);
          const std::optional<QString> model = co_await b;
          auto c = reader.hoiChuoi(kGsI65, hen.modelFw);
          const std::optional<QString> fw = co_await c;
          auto store = danhTinh_->ghiHang(key, hang.value_or(QString()), model.value_or(QString()), fw.value_or(QString()));
          co_await store;
        } catch (...) {
          // The job is printed; a printer that does not name itself stays unnamed until the next job.
        }
      }
    }
    auto close = dongSocket(*socket, hen.dong);
    co_await close;
  } catch (const LoiSocket& e) {
    // The caller gets the plain text and the log gets the socket's own message. coNhan keeps its
    // value, so a break in the middle of a job can still be told from a connection that never came
    // about.
    ketQua = kKhongKetNoi;
    daIn = false;
    NhatKy::e(QStringLiteral("in"), ip + ":" + QString::number(port) + " socket: " + e.thongBao);
  } catch (const std::exception& e) {
    ketQua = QString::fromUtf8(e.what());
    daIn = false;
  }
  reader.huy();
  socket->abort();
  socket.reset();

  // Runs in the background, so the caller does not wait for the record. It is written for failures
  // as well as for successes.
  app::chayNen(moc_->ghi(key, daIn));
  if (daIn) app::chayNen(danhTinh_->sauKhiIn(ip, port));
  const QString dau = ip + ":" + QString::number(port);
  const QString soLieu = QString::number(bytes.size()) + " B " + QString::number(t0.elapsed()) + "ms";
  if (daIn) NhatKy::i(QStringLiteral("in"), dau + " ok " + soLieu);
  else NhatKy::e(QStringLiteral("in"), dau + " NOT printed (" + soLieu + "): " + ketQua.value_or(QString()));
  if (daIn) co_return KetQuaGui{};
  // coNhan goes along with the failure: when the printer took part of the job, some of it may be
  // on paper, and printing again could double it.
  co_return KetQuaGui{ketQua, coNhan};
}

// QCoro tasks start when they are created, so all jobs run side by side and a slow printer does
// not hold up the others. The results are awaited and returned in the order of jobs.
QCoro::Task<QList<PrintResult>> PrintService::sendMany(QList<ViecIn> jobs) {
  std::vector<QCoro::Task<KetQuaGui>> running;
  running.reserve(jobs.size());
  for (const ViecIn& j : jobs) running.push_back(guiViec(j.ip, j.port, j.bytes));
  QList<PrintResult> out;
  for (qsizetype i = 0; i < jobs.size(); ++i) {
    const KetQuaGui r = co_await running[size_t(i)];
    out << PrintResult{jobs[i].name, r.loi, r.khongRo};
  }
  co_return out;
}

QCoro::Task<std::optional<QString>> PrintService::sendBill(Json config, QByteArray bytes) {
  if (PrinterConfig::laWin(config)) {
    const QString name = PrinterConfig::tenWin(config);
    auto job = inRaw_(name, std::move(bytes));
    const std::optional<QString> r = co_await job;
    // No value from inRaw_ means success, hence the negation. On the network path guiViec makes
    // this record itself.
    app::chayNen(moc_->ghi(MocMayIn::khoaWin(name), !r.has_value()));
    co_return r;
  }
  auto job = send(PrinterConfig::ipBill(config), PrinterConfig::portBill(config), std::move(bytes));
  co_return co_await job;
}

QCoro::Task<KetQuaKiem> PrintService::kiemTra(QString ip, qint64 port) {
  const QString key = MocMayIn::khoaMang(ip, port);
  KetQuaKiem out;
  auto socket = std::make_unique<QTcpSocket>();
  TraLoiMayIn reader(*socket);
  try {
    auto loadCache = napCach();
    co_await loadCache;
    if (port < 1 || port > 65535) throw LoiSocket{QStringLiteral("port %1 is out of range").arg(port)};
    auto connect = ketNoi(*socket, ip.trimmed(), quint16(port), hen.ketNoi);
    if (!co_await connect)
      throw LoiSocket{socket->error() == QAbstractSocket::UnknownSocketError ? QStringLiteral("connection timed out")
                                                                             : socket->errorString()};
    // Forgets the method so that hoiTruoc asks as if the printer were new, which notices a changed
    // device. This comes after the connection, so a printer that is switched off keeps what was
    // learned of it.
    cachHoi_.remove(key);
    auto ask = hoiTruoc(reader, key);
    const HoiTruoc hoi = co_await ask;
    // The check reports the silence in its own result, so the printer is taken off the list of
    // newly silent ones.
    khongBaoMoi.remove(key);
    out.cach = cachHoi(ip, port).value_or(kKhong);
    out.loi = hoi.loi;
    auto close = dongSocket(*socket, hen.dong);
    co_await close;
  } catch (const LoiSocket& e) {
    out = KetQuaKiem{QStringLiteral("loi"), kKhongKetNoi};
    NhatKy::e(QStringLiteral("in"), ip + ":" + QString::number(port) + " socket: " + e.thongBao);
  } catch (const std::exception& e) {
    out = KetQuaKiem{QStringLiteral("loi"), QString::fromUtf8(e.what())};
  }
  reader.huy();
  socket->abort();
  co_return out;
}
