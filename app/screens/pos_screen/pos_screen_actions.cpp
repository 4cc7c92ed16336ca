// The terminal actions of the sales screen: locking the till and handing it to another user,
// minimising, the on-screen keyboard, the management web, the log upload, the theme buttons,
// the settings menu with its exit.
#include <stdexcept>

#include <QCoro/QCoroProcess>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#include "api/config.h"
#include "api/lien_ket_web.h"
#include "api/loi_api.h"
#include "api/pos_api.h"
#include "base/nhat_ky_app.h"
#include "hotel/han_goi.h"
#include "platform/trinh_duyet.h"

#include "base/chay_nen.h"
#include "base/cho_tien_trinh.h"
#include "base/notifier.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "main.h"
#include "order/ban_mo.h"
#include "order/man_hinh_ban.h"
#include "order/menu_cai_dat.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"
#include "screens/pos_screen/pos_screen.h"
#include "screens/pos_screen/pos_screen_state.h"
#include "screens/pos_screen/pos_screen_view.h"
#include "screens/sign_in/man_hinh_khoa.h"
#include "services/session.h"
#include "services/toan_cuc.h"
#include "sync/sync_service.h"

using bieu_tuong::Ma;

namespace {

// Waits for the lock screen's answer; none when it went without one.
class ChoKhoa : public QObject {
  Q_OBJECT
 public:
  // Empty until the lock screen answers. The handler for its destruction reads that emptiness to
  // tell an unanswered lock screen from one that has done its work.
  std::optional<bool> khacNguoi;
 signals:
  // Carries no value: an answer is written to khacNguoi before this is emitted, so the waiting
  // coroutine finds it in the field when it resumes.
  void xong();
};

// Unlike the other row colours of the menu, this one is not read from PosMau, so it stays the same
// in every theme.
const QColor kMauKetCa(0xFB, 0x8C, 0x00);
// Limits only the request for the link, to 8 seconds; starting the browser afterwards has its own
// wait of 30 seconds in chayLenh.
constexpr int kHanWebQuanLyMs = 8'000;

// Runs a program to its end; the error text when it could not be started or failed.
QCoro::Task<std::optional<QString>> chayLenh(trinh_duyet::Lenh l) {
  // The process object lives in the coroutine's frame and so lasts through both waits. Its
  // destructor kills a program that is still running, which is what happens to one that has not
  // ended after 30 seconds.
  QProcess p;
  QStringList args;
  for (const std::string& a : l.thamSo) args << QString::fromStdString(a);
  p.start(QString::fromStdString(l.chuongTrinh), args);
  auto started = cho_tien_trinh::batDau(&p);
  if (!co_await started) co_return p.errorString();
  auto done = qCoro(p).waitForFinished(std::chrono::seconds(30));
  if (!co_await done) co_return p.errorString();
  // The exit code means something only after a normal exit, so a crash is tested first; either a
  // crash or a code other than 0 gives an error text.
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    co_return QString::fromStdString(l.chuongTrinh) + QStringLiteral(" exited with code ") + QString::number(p.exitCode());
  co_return std::nullopt;
}

}  // namespace

// With no session the same function is still called, with three empty values, so the choice of the
// fallback text stays in one place.
QString PosScreenState::maQuan() const {
  const Session* s = phien();
  if (!s) return man_hinh_ban::maQuan(std::nullopt, std::nullopt, std::nullopt);
  return man_hinh_ban::maQuan(s->maChuoi(), s->tenQuan(), s->franchiseId());
}

// Counts tables by their order lines, not by openedAt as coBanMo does: with three opened tables of
// which one has no line yet, the result is 2.
int PosScreenState::soBanDangMo() const {
  int n = 0;
  for (const DonBan& d : cac().ban)
    if (!d.lines.isEmpty()) ++n;
  return n;
}

// Works in two ways. After the restore the store saves everything itself; before it, only the
// tables noted in luuCho_ and the current one are written, one after the other.
QCoro::Task<> PosScreenState::luuMoiBan() {
  if (banDaNap_ && banMo) {
    auto job = banMo->luuHet();
    co_await job;
    co_return;
  }
  // Before the restore has ended, the tables changed meanwhile and the current one (luuBan
  // writes only open tables then).
  QPointer<PosScreenState> self(this);
  // The waiting set is emptied before the first wait, so a table changed during the saves goes
  // into a fresh set and does not disturb the loop. Being a set, it also drops doubles: {3, 5}
  // with current table 5 writes 3 and 5 once each.
  QSet<qint64> ds = std::exchange(luuCho_, {});
  ds.insert(banHienTai);
  for (qint64 ban : ds) {
    // Tested before each table, because the screen may have been destroyed while the previous one
    // was being written; the set itself is local and stays valid.
    if (!self) co_return;
    auto job = luuBan(ban);
    co_await job;
  }
}

QCoro::Task<> PosScreenState::khoaMay() {
  if (dangKhoa || !hien_) co_return;
  // The coroutine can outlive the state object. The pointer turns null when the object is
  // destroyed, so after a wait it must be tested before any member is touched.
  QPointer<PosScreenState> self(this);
  // Set before the first wait, so that a second call made during the save returns at once instead
  // of putting up another lock screen. It must be cleared again on the way out, or the till could
  // not be locked a second time.
  dangKhoa = true;
  {
    auto save = luuMoiBan();
    co_await save;
  }
  if (!self) co_return;
  Session* s = phien();
  // Both conditions are tested again because the session may have ended, or the screen been torn
  // down, while the tables were being saved.
  if (!s || !hien_) {
    dangKhoa = false;
    co_return;
  }
  // The lock screen covers the sales screen, whose state stays as it is.
  auto* khoa = new ManHinhKhoa(
      s->nhanVien(), maQuan(), [s](QString pw) { return s->kiemMatKhauOffline(std::move(pw)); },
      [s] { return s->coMatKhauOffline(); }, app::chanSai(), screen_);
  // Kept in a member so that the resize handler of the widget can refit the lock screen while this
  // coroutine waits.
  manKhoa_ = khoa;
  khoa->setGeometry(screen_->rect());
  // A child made after its parent is already visible stays hidden until it is shown explicitly;
  // raising it then puts it above its siblings.
  khoa->show();
  khoa->raise();
  // Lives in this coroutine's frame and is the context object of both connections below. They are
  // cut when it is destroyed, so the references they capture cannot be used after that.
  ChoKhoa cho;
  connect(khoa, &ManHinhKhoa::xong, &cho, [&cho](bool khacNguoi) {
    cho.khacNguoi = khacNguoi;
    emit cho.xong();
  });
  connect(khoa, &QObject::destroyed, &cho, [&cho] {
    // Ends the wait when the lock screen is destroyed without an answer; otherwise the coroutine
    // would stay suspended. After an answer the field is filled, so the later deletion emits
    // nothing.
    if (!cho.khacNguoi) emit cho.xong();
  });
  auto wait = qCoro(&cho, &ChoKhoa::xong);
  co_await wait;
  if (!self) co_return;
  dangKhoa = false;
  if (manKhoa_) manKhoa_->deleteLater();
  // No answer counts as the same user: only an explicit true saves the tables and ends the
  // session, while false or none returns to the sales screen as it was.
  if (cho.khacNguoi.value_or(false)) {
    auto leave = dangXuatCa();
    co_await leave;
  }
}

// The tables are saved first, while the session is still in place; then the session is closed and
// the root is told to rebuild. The rebuild is asked for even when there was no session.
QCoro::Task<> PosScreenState::dangXuatCa() {
  QPointer<PosScreenState> self(this);
  Session* s = phien();
  auto save = luuMoiBan();
  co_await save;
  if (!self) co_return;
  if (s) s->khoaMay(Session::HetPhien::dangXuat);
  app::rootRebuild().raise();
}

QCoro::Task<> PosScreenState::minimize() {
  // The top-level window is looked up because the sales screen is only a child widget in it; with
  // no screen the method ends in the message below.
  QWidget* w = screen_ ? screen_->window() : nullptr;
  if (!w) {
    snack(NgonNgu::dich("Could not minimize: ") + NgonNgu::dich("no window"));
    co_return;
  }
  w->showMinimized();
}

QCoro::Task<> PosScreenState::openKeyboard() {
  // The platform's keyboard programs in turn; the error shown is the first one's, naming the
  // program (a missing one is said to be missing, not "execv: No such file or directory").
  std::optional<QString> error;
  for (const trinh_duyet::Lenh& l : trinh_duyet::lenhBanPhim()) {
    const QString ten = QString::fromStdString(l.chuongTrinh);
    QProcess p;
    p.setProgram(ten);
    QStringList args;
    for (const std::string& a : l.thamSo) args << QString::fromStdString(a);
    p.setArguments(args);
    // A detached program outlives this process object, which is destroyed at the end of each pass.
    // The first program that starts ends the method, so the later ones are not tried.
    if (p.startDetached()) co_return;
    if (!error)
      error = QStandardPaths::findExecutable(ten).isEmpty() ? ngon_ngu::dien(QStringLiteral("{0} is not installed"), {ten})
                                                            : ngon_ngu::dien(QStringLiteral("{0} did not start ({1})"), {ten, p.errorString()});
  }
  // Reached when no program started. The reason is missing only if the platform's list was empty,
  // since each failed start would otherwise have set it.
  snack(NgonNgu::dich("Could not open the on-screen keyboard: ") + NgonNgu::dich(error.value_or(QString())));
}

// The optional argument is handed to the server call as it is. Whatever goes wrong, from the
// request to the browser, ends up in one error variable and one dialog; success shows nothing
// further.
QCoro::Task<> PosScreenState::moWebQuanLy(std::optional<QString> den) {
  QPointer<PosScreenState> self(this);
  PosApi* api = app::api();
  if (!api) co_return;
  snack(NgonNgu::dich("Opening the management web…"));
  // C++ does not allow co_await inside a catch handler, so the failure is stored here and the
  // dialog is awaited after the try block.
  std::optional<LoiApi> loi;
  try {
    auto job = han_goi::trongHan(api->webSso(den), kHanWebQuanLyMs);
    const Json d = co_await job;
    // A missing address and a blank one both become an empty string, so the two end in the same
    // NO_LINK error.
    const QString link = doc_json::vanBan(d, "url").value_or(QString()).trimmed();
    // Only a secure address of the chain's own web goes to the browser (another scheme could
    // start a program, another host pose as the chain's web).
    const std::optional<QString> address = lien_ket_web::diaChiMo(link, Config::baseUrl(), Config::mayChuRieng());
    // Tested before the address check, so that an empty answer is reported as no link and not as a
    // refused one.
    if (link.isEmpty()) {
      loi = LoiApi(QStringLiteral("NO_LINK"), QStringLiteral("The server returned no link"));
    } else if (!address) {
      loi = LoiApi(QStringLiteral("LINK_REFUSED"),
                   QStringLiteral("The server returned a link that is not a secure address of the chain's management web."),
                   QStringLiteral("Nothing was opened. Tell the chain manager."));
    } else {
      auto open = chayLenh(trinh_duyet::lenhMo(address->toStdString()));
      if (const std::optional<QString> e = co_await open)
        loi = LoiApi(QStringLiteral("BROWSER"), ngon_ngu::tr(QStringLiteral("The web browser did not open the link ({0})."), {*e}));
    }
  } catch (...) {
    loi = loi_api::loiDeHieu(std::current_exception());
  }
  if (!loi || !self) co_return;
  const LoiApi& e = *loi;
  QString text = NgonNgu::dich(e.thongBao()) + QStringLiteral("\n");
  if (e.goiY()) text += NgonNgu::dich(*e.goiY());
  text += QStringLiteral("\n\n") +
          NgonNgu::dich("The management web lives on the server, so it needs a network. Selling keeps working offline as usual.");
  auto shown = self->info(QStringLiteral("Could not open the management web"), text);
  co_await shown;
}

QCoro::Task<> PosScreenState::guiNhatKy() {
  QPointer<PosScreenState> self(this);
  PosApi* api = app::api();
  // The logs are packed before the back end is looked at, so a computer without a log gets its own
  // message even when there is no connection.
  auto pack = NhatKy::dongGoi();
  const std::optional<QByteArray> goi = co_await pack;
  if (!self) co_return;
  if (!goi) {
    auto shown = info(QStringLiteral("Send logs to support"), NgonNgu::dich("There is no log on this computer yet."));
    co_await shown;
    co_return;
  }
  QString ma;
  std::exception_ptr loi;
  try {
    // A missing back end is thrown so that it takes the same path as a failed upload: one handler,
    // one message.
    if (!api) throw std::runtime_error("no back end");
    auto job = api->guiNhatKy(*goi);
    ma = co_await job;
  } catch (...) {
    loi = std::current_exception();
  }
  if (!self) co_return;
  if (loi) {
    auto shown = info(QStringLiteral("Could not send the logs"), NgonNgu::dich(loi_api::loiDeHieu(loi).thongBao()));
    co_await shown;
    co_return;
  }
  // The code is also written to the local log, so it can still be found after the dialog has been
  // closed.
  NhatKy::i(QStringLiteral("log"), QStringLiteral("logs sent to support, code ") + ma);
  auto shown = info(QStringLiteral("Logs sent"), NgonNgu::dich("Read this code to the support team: ") + ma);
  co_await shown;
}

// Stores the theme that is in force when it runs, so a caller must change PosMau first. Without a
// database the change is still seen but not stored.
QCoro::Task<> PosScreenState::luuGiaoDien() {
  const std::shared_ptr<AppDb> db = app::db();
  if (!db) co_return;
  auto job = db->setSetting(QStringLiteral("pos.giao_dien"), PosMau::ma());
  co_await job;
}

QWidget* PosScreenState::nutDoiGiaoDien() {
  // Icon and colour are given as functions, so each evaluation reads the current theme rather than
  // the one in force when the button was built.
  auto* icon = new phan_tu::IconVe([] { return PosMau::bo().sang ? Ma::matTrang : Ma::matTroi; },
                                   [] { return PosMau::chu70(); }, 24);
  auto* box = new QWidget();
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(6, 6, 6, 6);
  l->addWidget(icon);
  NutBam* b = phan_tu::nutBam(box, [this] {
    PosMau::doiQua();
    app::chayNen(luuGiaoDien());
  }, 6);
  b->setObjectName(QStringLiteral("nutDoiGiaoDien"));
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  v_->nutGiaoDien = b;
  return b;
}

QWidget* PosScreenState::nutThanChi() {
  // The accent colour shows that laPhang() holds; otherwise the icon has the same muted colour as
  // its neighbours.
  auto* icon = new phan_tu::IconVe([] { return Ma::tuongPhan; },
                                   [] { return PosMau::laPhang() ? PosMau::accent() : PosMau::chu70(); }, 24);
  auto* box = new QWidget();
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(6, 6, 6, 6);
  l->addWidget(icon);
  NutBam* b = phan_tu::nutBam(box, [this] {
    PosMau::doiThanChi();
    app::chayNen(luuGiaoDien());
  }, 6);
  b->setObjectName(QStringLiteral("nutThanChi"));
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  v_->nutThanChi = b;
  return b;
}

QWidget* PosScreenState::settingsMenu() {
  auto* box = new QWidget();
  auto* l = new QHBoxLayout(box);
  l->setContentsMargins(6, 6, 6, 6);
  l->addWidget(phan_tu::icon(Ma::caiDat, [] { return PosMau::chu70(); }, 24));
  NutBam* b = phan_tu::nutBam(box, [this] { app::chayNen(moMenuCaiDat()); }, 6);
  b->setObjectName(QStringLiteral("settingsMenu"));
  b->setToolTip(NgonNgu::dich("Settings menu"));
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // Remembered as the anchor: moMenuCaiDat hands this button to the menu when it opens.
  khoaMenu = b;
  return b;
}

QCoro::Task<> PosScreenState::moMenuCaiDat() {
  QPointer<PosScreenState> self(this);
  const Session* s = phien();
  // The name and the store label are copied before the menu opens, so the row builders do not need
  // the session later.
  const QString ten = s ? s->nhanVien() : QString();
  const QString quan = maQuan();
  auto hang = [](Ma ma, std::function<QColor()> mau, QWidget* chu) {
    auto* w = new QWidget();
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(16, 10, 16, 10);
    r->setSpacing(10);
    r->addWidget(phan_tu::icon(ma, std::move(mau), 20));
    r->addWidget(chu, 1);
    return w;
  };
  // The menu's rows keep their own height: a label that is wider than the 260-wide menu leaves
  // it wraps, and its row asks for its lines (the menu's height is read from its rows' hints).
  auto caoTheoChu = [](QWidget* row, Text* t, bool icon) {
    t->setXuongDong(true);
    // With an icon this leaves 260 - 2 - 32 - 30 - 20 = 176 for the text, without one 206. It has
    // to follow the margins and spacing used by the row builders, or the measured height will not
    // fit the wrapped text.
    const int rong = 260 - 2 - 2 * 16 - (icon ? 20 + 10 : 0) - 20;  // the frame, the margins, the icon, a scroll bar
    // The 20 added are the row's top and bottom margins of 10 each: a text 36 high asks for a row
    // of 56.
    row->setMinimumHeight(t->heightForWidth(rong) + 20);
    return row;
  };
  QList<mo_nhanh::MucMenu> rows;
  rows << mo_nhanh::MucMenu{std::nullopt,
                            [hang, ten] {
                              Text* t = phan_tu::chu(ten, 15, QFont::Bold, [] { return PosMau::chu(); });
                              t->setTran(Text::Tran::BaCham);
                              return hang(Ma::theTen, [] { return PosMau::chu54(); }, t);
                            },
                            false};
  rows << mo_nhanh::MucMenu{std::nullopt,
                            [hang, caoTheoChu, quan] {
                              Text* t = phan_tu::chu(quan, 14, QFont::Normal, [] { return PosMau::chu70(); });
                              t->setSoDong(2);
                              t->setTran(Text::Tran::BaCham);
                              return caoTheoChu(hang(Ma::cuaHang, [] { return PosMau::chu54(); }, t), t, true);
                            },
                            false};
  rows << mo_nhanh::MucMenu::ngan();
  auto nhanMuc = [caoTheoChu](const QString& nhan) {
    return [caoTheoChu, nhan] {
      auto* w = new QWidget();
      auto* r = new QHBoxLayout(w);
      r->setContentsMargins(16, 10, 16, 10);
      Text* t = phan_tu::chu(nhan, 15, QFont::Normal, [] { return PosMau::chu(); });
      r->addWidget(t, 1);
      return caoTheoChu(w, t, false);
    };
  };
  auto iconMuc = [hang, caoTheoChu](Ma ma, const QString& nhan) {
    return [hang, caoTheoChu, ma, nhan] {
      Text* t = phan_tu::chu(nhan, 15, QFont::Normal, [] { return PosMau::chu(); });
      return caoTheoChu(hang(ma, [] { return PosMau::chu70(); }, t), t, true);
    };
  };
  // With no session the filter lets every key pass, in line with onSetting, which refuses a key
  // only when a session denies it.
  const QStringList keys = menu_cai_dat::dsKhoa([s](const QString& k) { return !s || s->duocDung(k); }, laKhachSan());
  for (const QString& k : keys) {
    // An empty key stands for a separator. A key that has no label and matches none of the cases
    // below adds no row.
    if (k.isEmpty()) rows << mo_nhanh::MucMenu::ngan();
    else if (const char* nhan = menu_cai_dat::nhanCua(k)) rows << mo_nhanh::MucMenu{k, nhanMuc(QString::fromUtf8(nhan)), true};
    else if (k == QLatin1String("hotel_rooms")) rows << mo_nhanh::MucMenu{k, iconMuc(Ma::khachSan, QStringLiteral("Hotel on the web (bookings…)")), true};
    else if (k == QLatin1String("store_server")) rows << mo_nhanh::MucMenu{k, iconMuc(Ma::mangLan, QStringLiteral("Store server (LAN)")), true};
    else if (k == QLatin1String("send_logs")) rows << mo_nhanh::MucMenu{k, iconMuc(Ma::hoTro, QStringLiteral("Send logs to support")), true};
    else if (k == QLatin1String("session"))
      rows << mo_nhanh::MucMenu{k,
                                [hang] {
                                  Text* t = phan_tu::chu(QStringLiteral("End Session"), 15, QFont::DemiBold, [] { return kMauKetCa; });
                                  return hang(Ma::mayTinhTien, [] { return kMauKetCa; }, t);
                                },
                                true};
  }
  // Added outside the filtered list, so no permission can take the way out of the application from
  // the menu.
  rows << mo_nhanh::MucMenu{QStringLiteral("exit"),
                            [hang] {
                              Text* t = phan_tu::chu(QStringLiteral("Exit"), 15, QFont::DemiBold,
                                                     [] { return PosMau::chuThoat(); });
                              return hang(Ma::nguon, [] { return PosMau::chuThoat(); }, t);
                            },
                            true};
  auto menu = mo_nhanh::menuNhanh(screen_, rows, PosMau::nenMenu(), khoaMenu.data(), PosMau::line());
  const std::optional<QString> key = co_await menu;
  // No key means the menu was closed without a choice.
  if (!self || !key) co_return;
  auto run = onSetting(*key);
  co_await run;
}

QCoro::Task<> PosScreenState::onSetting(QString key) {
  if (const char* nhan = menu_cai_dat::nhanCua(key)) {
    // The permission is asked again at the moment of the choice, since this method takes any key,
    // not only those the menu offered. Only keys with a label from nhanCua are checked; the others
    // go straight to the branches below.
    if (const Session* s = phien(); s && !s->duocDung(key)) {
      auto shown = info(QStringLiteral("Not allowed"),
                        ngon_ngu::tr("Your account does not have access to \"{0}\".", {NgonNgu::dich(QString::fromUtf8(nhan))}) +
                            QStringLiteral("\n\n") + NgonNgu::dich("Ask the chain manager to grant it under Staff ▸ store permissions."));
      co_await shown;
      co_return;
    }
  }
  if (key == QLatin1String("manage_store")) {
    auto job = moWebQuanLy();
    co_await job;
  } else if (key == QLatin1String("hotel_rooms")) {
    auto job = moWebQuanLy(QStringLiteral("hotel"));
    co_await job;
  } else if (key == QLatin1String("send_logs")) {
    auto job = guiNhatKy();
    co_await job;
  } else if (key == QLatin1String("session")) {
    auto job = endSession();
    co_await job;
  } else if (key == QLatin1String("sync")) {
    auto job = syncNow();
    co_await job;
  } else if (key == QLatin1String("printer")) {
    auto job = openPrinterSetting();
    co_await job;
  } else if (key == QLatin1String("invoice_template")) {
    auto job = thietKeHoaDon();
    co_await job;
  } else if (key == QLatin1String("table_layout")) {
    auto job = suaSoDoBan();
    co_await job;
  } else if (key == QLatin1String("favourites")) {
    auto job = suaYeuThich();
    co_await job;
  } else if (key == QLatin1String("statistics")) {
    auto job = statistics();
    co_await job;
  } else if (key == QLatin1String("store_server")) {
    auto job = moMayChuQuan();
    co_await job;
  } else if (key == QLatin1String("exit")) {
    auto job = thoat();
    co_await job;
  }
  // An unknown key does nothing.
}

// Runs in a fixed order: count the unsent records, ask, save the tables, try to send, count again
// and ask once more if some remain. Either question can stop the exit.
QCoro::Task<> PosScreenState::thoat() {
  QPointer<PosScreenState> self(this);
  // The shared pointer keeps the database alive through all the waits of this method, even if the
  // application lets go of it meanwhile.
  const std::shared_ptr<AppDb> db = app::db();
  qint64 n = 0;
  if (db) {
    try {
      auto job = db->soChuaGui();
      n = co_await job;
    } catch (...) {
      app::ghiLoiBoQua(QStringLiteral("pos"), QStringLiteral("count the unsent records (counted as none)"));
    }
  }
  if (!self) co_return;
  QStringList doan;
  // This paragraph appears only when tables are open, the one on records in every case: 2 tables
  // and 3 records give two paragraphs, no table and no record just one.
  if (const int mo = soBanDangMo(); mo > 0)
    doan << ngon_ngu::soNhieu(mo, "1 table is still open — it is kept and will be there next time.",
                              "{0} tables are still open — they are kept and will be there next time.");
  doan << (n < 1 ? NgonNgu::dich("Everything has been sent to the server.")
                 : ngon_ngu::tr("{0} record(s) have NOT reached the server yet. Closing will try to send them now.", {n}));
  const QString text = doan.join(QStringLiteral("\n\n"));
  auto noiDung = [text]() -> QWidget* {
    Text* t = phan_tu::chu(text, 15, QFont::Normal, [] { return PosMau::chu70(); });
    t->setXuongDong(true);
    t->setMinimumWidth(380);
    return t;
  };
  auto ask = dialog(NgonNgu::dich("Quit the application?"), noiDung);
  const std::optional<bool> ok = co_await ask;
  // Closing the dialog without an answer gives none, which differs from true just as a refusal
  // does, so both leave the application running.
  if (!self || ok != true) co_return;
  {
    // The tables are written before anything is sent, so they are on disk however the sending
    // ends.
    auto save = luuMoiBan();
    co_await save;
  }
  if (!self) co_return;
  if (n > 0) {
    if (const std::shared_ptr<SyncService> sync = app::sync()) {
      try {
        auto push = sync->dayToiDa(8000);
        co_await push;
      } catch (...) {
        // What was not sent is counted next and the cashier is asked.
      }
    }
    if (!self) co_return;
    // Counted afresh, because the push may have sent only a part: with 5 unsent before and 2 left,
    // the cashier is asked about 2; with 0 left the exit goes on without a second question.
    qint64 con = 0;
    if (db) {
      try {
        auto job = db->soChuaGui();
        con = co_await job;
      } catch (...) {
        app::ghiLoiBoQua(QStringLiteral("pos"), QStringLiteral("count the unsent records (counted as none)"));
      }
    }
    if (!self) co_return;
    if (con > 0 && hien_) {
      auto again = dialog(ngon_ngu::tr("Still {0} record(s) unsent", {con}), [] {
        Text* t = phan_tu::chu(NgonNgu::dich("They are saved on this machine and will be sent the next time you sign in to THIS store. Nothing is lost.") +
                                   QStringLiteral("\n\n") + NgonNgu::dich("Quit anyway?"),
                               15, QFont::Normal, [] { return PosMau::chu70(); });
        t->setXuongDong(true);
        t->setMinimumWidth(380);
        return t;
      });
      const std::optional<bool> quit = co_await again;
      // Stopping here loses nothing: the session is still open and the tables have been saved, so
      // selling simply continues.
      if (quit != true) co_return;
    }
  }
  // When set, this function takes the place of the normal closing of the application.
  if (thoatApp_) thoatApp_();
  else app::chayNen(app::dongApp());
}

// splitBill: pos_screen_tach.cpp.

#include "pos_screen_actions.moc"
