/*
 * Builds two modal dialogs, one for the pole display's port and one for the printer relay. Each
 * entry coroutine hands the modal kit a builder, which makes a fixed-width shell and a QObject
 * parented to it that holds the dialog's state. That object draws by emptying the shell and
 * building the content again from its fields, so a handler changes a field and then calls ve().
 * Slow work runs in coroutines, and those that touch the object after a wait first check a
 * QPointer, because the dialog may have closed meanwhile.
 */
#include "screens/thiet_bi/mbh_thiet_bi.h"

#include <optional>

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "base/chay_nen.h"
#include "db/app_db.h"
#include "i18n/ngon_ngu.h"
#include "print/chia_may_in.h"
#include "print/man_hinh_gia.h"
#include "screens/kit/bo_cuc.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/kit/vong_xoay.h"
#include "screens/pos_screen/phan_tu.h"
#include "services/toan_cuc.h"

namespace mbh_thiet_bi {

namespace {

QColor tbXanh() { return QColor::fromRgba(0xFF22C55E); }

// The dialog shell: rounded, a 2 px accent border, its children at their natural height.
QWidget* hop(int width) {
  auto* w = new QWidget();
  // The name is the selector of the style sheet below; it keeps the border on the shell, where a
  // bare rule would also reach the child widgets.
  w->setObjectName(QStringLiteral("vpHopTb"));
  // Makes a plain QWidget paint the background and border of its style sheet.
  w->setAttribute(Qt::WA_StyledBackground, true);
  w->setStyleSheet(QStringLiteral("#vpHopTb{background:%1;border:2px solid %2;border-radius:14px;}")
                       .arg(PosMau::css(PosMau::nenHop()), PosMau::css(PosMau::accent())));
  w->setFixedWidth(width);
  auto* c = new QVBoxLayout(w);
  c->setContentsMargins(18, 14, 18, 16);
  c->setSpacing(12);
  return w;
}

// The title bar: the title in bold, the buttons on the right, a 2 px line under it.
void thanh(QVBoxLayout* col, const QString& title, QList<QWidget*> buttons) {
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  // The stretch of 1 gives the title all spare width, which pushes the buttons to the right edge
  // in list order.
  row->addWidget(phan_tu::chu(title, 17, QFont::Bold, [] { return PosMau::chu(); }), 1);
  for (QWidget* b : buttons) row->addWidget(b);
  col->addLayout(row);
  auto* line = new QWidget();
  line->setFixedHeight(2);
  line->setAttribute(Qt::WA_StyledBackground, true);
  line->setStyleSheet(QStringLiteral("background:%1;").arg(PosMau::css(PosMau::line())));
  col->addWidget(line);
}

// A 40 px button; without an action it is inert and dimmed.
NutBam* nut(const QString& label, std::function<void()> viec, int width, std::optional<QColor> nen = std::nullopt) {
  // Both flags are taken before viec is moved into the button below; the colour functions need
  // them later, when viec can no longer be tested.
  const bool treo = !viec;
  const bool coNen = nen.has_value();
  Text* t = phan_tu::chu(label, 14, QFont::Bold, [treo, coNen] {
    if (treo) return PosMau::chu38();
    return coNen ? QColor(Qt::white) : PosMau::chu();
  });
  t->setCanh(Qt::AlignCenter);
  NutBam* b = phan_tu::nutBam(t, std::move(viec), 10, 1, [nen, treo] {
    QColor c = nen.value_or(PosMau::tile());
    // Scales the alpha the fill already has: an opaque fill ends at 0.45, one at 0.5 ends at
    // 0.225.
    if (treo) c.setAlphaF(c.alphaF() * 0.45);
    return c;
  });
  b->setObjectName(label);
  b->setFixedSize(width, 40);
  return b;
}

// A 22 px checkbox and its label; a tap anywhere on the row flips the value.
NutBam* danhDau(const QString& label, bool value, std::function<void(bool)> doi) {
  auto* box = new QWidget();
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(8);
  row->addWidget(phan_tu::icon(value ? bieu_tuong::Ma(0xe834) : bieu_tuong::Ma(0xe835),
                               [value] { return value ? tbXanh() : PosMau::chu60(); }, 22));
  row->addWidget(phan_tu::chu(label, 14, QFont::Normal, [] { return PosMau::chu(); }), 1);
  // The row does not flip itself. It reports the opposite of the value it was built with, so a row
  // built with false reports true on every tap until the caller stores the new value and draws a
  // new row.
  NutBam* b = phan_tu::nutBam(box, [doi, value] { doi(!value); }, 6, 0.5, [] { return QColor(Qt::transparent); });
  b->setObjectName(label);
  b->setProperty("vpChon", value);
  return b;
}

Text* nhanChu(const QString& text) { return phan_tu::chu(text, 14, QFont::DemiBold, [] { return PosMau::chu70(); }); }

Text* ghiChu(const QString& text, std::function<QColor()> mau = [] { return PosMau::chu54(); }) {
  Text* t = phan_tu::chu(text, 13, QFont::Normal, std::move(mau));
  t->setXuongDong(true);
  return t;
}

// ---- "Peripherals setting" ----

struct TrangThaiThietBi {
  // Listed once, in nap(). The combo box and the default port both come from this list, so a
  // display plugged in later shows up only when the dialog is opened again.
  QStringList dsCong;
  // None when nothing is saved or the saved port is not in dsCong. It keeps its value while
  // macDinh is on, so unticking the default brings the choice back.
  std::optional<QString> cong;
  bool macDinh = false;
  // True until nap() has finished. Meanwhile ve() shows the spinner and gives Save no action, so
  // the blank state cannot overwrite the stored settings.
  bool dangTai = true;
  // The outcome of the last test; thu() sets one and clears the other.
  std::optional<QString> baoOk, baoLoi;
};

// State and behaviour of the peripherals dialog. nap() fills st_, the row handlers edit it, thu()
// tries it out and luu() stores it. It is a child of the shell and is deleted with it.
class HopThietBi : public QObject {
 public:
  HopThietBi(QWidget* shell, DsCongFn dsCong) : QObject(shell), shell_(shell), dsCongFn_(std::move(dsCong)) {
    // Relies on hop(), which gives the shell a QVBoxLayout; with another layout type this cast
    // would be invalid.
    col_ = static_cast<QVBoxLayout*>(shell->layout());
    // The first draw shows the spinner; nap() draws again once the settings are read.
    ve();
    app::chayNen(nap());
  }

  // Collects the ports and the two stored settings, then fills st_ and redraws. Without a database
  // both settings stay none, which gives no port and the default off. A read that throws is
  // logged, and the dialog goes on with what was read before it.
  QCoro::Task<> nap() {
    QPointer<HopThietBi> self(this);
    const QStringList ports = dsCongFn_ ? dsCongFn_() : ManHinhGia::dsCong();
    std::optional<QString> saved, flag;
    if (std::shared_ptr<AppDb> db = app::db()) {
      try {
        auto a = db->getSetting(QStringLiteral("vfd.port"));
        saved = co_await a;
        auto b = db->getSetting(QStringLiteral("vfd.default"));
        flag = co_await b;
      } catch (...) {
        app::ghiLoiBoQua(QStringLiteral("in"), QStringLiteral("read the pole display settings"));
      }
    }
    // Closing the dialog during the reads deletes this object; from here on every line uses its
    // members.
    if (!self) co_return;
    st_.dsCong = ports;
    // The saved name counts only when it is among the ports present. With COM1 and COM3 listed, "
    // COM3 " is trimmed and gives COM3, while COM7 gives none.
    st_.cong = saved && !saved->trimmed().isEmpty() && ports.contains(saved->trimmed()) ? std::optional<QString>(saved->trimmed())
                                                                                        : std::nullopt;
    st_.macDinh = flag && flag->trimmed() == QLatin1String("1");
    st_.dangTai = false;
    ve();
  }

  // Tests the choice on the screen, not the stored one: the default port when macDinh is on, else
  // the one picked in the box. The result goes into baoLoi or baoOk, which ve() shows under the
  // port row.
  QCoro::Task<> thu() {
    QPointer<HopThietBi> self(this);
    const std::optional<QString> port = st_.macDinh ? ManHinhGia::congDau(st_.dsCong) : st_.cong;
    // Reached when nothing is picked, or when the default is on and no default port was found.
    if (!port) {
      st_.baoLoi = QStringLiteral("Pick a port first.");
      st_.baoOk.reset();
      ve();
      co_return;
    }
    auto job = ManHinhGia::chung().hien(QStringLiteral("TEST"), QStringLiteral("123.45"), port);
    // No value means the line was sent; a value is the error text to show.
    const std::optional<QString> err = co_await job;
    if (!self) co_return;
    st_.baoLoi = err;
    st_.baoOk = err ? std::nullopt : std::optional<QString>(ngon_ngu::tr("Sent a test line to {0}.", {*port}));
    ve();
  }

  // Stores the choice, lets the shared display load it, then closes the dialog. The load has to
  // follow the finished save, or it could still read the old values.
  QCoro::Task<> luu() {
    QPointer<HopThietBi> self(this);
    // A guarded local copy, so that nothing after the waits reads a member of this object. If the
    // dialog was closed meanwhile the pointer is null and the close is skipped.
    QPointer<QWidget> shell(shell_);
    std::shared_ptr<AppDb> db = app::db();
    // With the default on no port name is passed, even if one is still picked in the disabled box.
    auto save = ManHinhGia::luu(db, st_.macDinh ? std::nullopt : st_.cong, st_.macDinh);
    co_await save;
    auto load = ManHinhGia::chung().nap(db);
    co_await load;
    if (shell) mo_nhanh::dong(shell);
  }

  // Rebuilds the whole content from st_, so no widget pointer is kept from one draw to the next.
  void ve() {
    bo_cuc::xoaHet(col_);
    NutBam* save = nut(QStringLiteral("Save"), st_.dangTai ? std::function<void()>{} : [this] { app::chayNen(luu()); }, 96, tbXanh());
    NutBam* close = nut(QStringLiteral("Close"), [this] { mo_nhanh::dong(shell_); }, 92);
    thanh(col_, QStringLiteral("Peripherals setting"), {save, close});
    col_->addWidget(phan_tu::chu(QStringLiteral("Display Price - VFD"), 14, QFont::Bold, [] { return PosMau::accent(); }));
    auto* frame = new QWidget();
    frame->setObjectName(QStringLiteral("vpKhungVfd"));
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(QStringLiteral("#vpKhungVfd{border:1px solid %1;border-radius:10px;}").arg(PosMau::css(PosMau::line())));
    auto* fc = new QVBoxLayout(frame);
    fc->setContentsMargins(14, 12, 14, 12);
    fc->setSpacing(10);
    if (st_.dangTai) {
      fc->addWidget(new VongXoay(PosMau::accent(), 28), 0, Qt::AlignCenter);
    } else {
      auto* r1 = new QHBoxLayout();
      Text* l1 = nhanChu(QStringLiteral("Configuration:"));
      l1->setFixedWidth(130);
      r1->addWidget(l1);
      r1->addWidget(danhDau(QStringLiteral("Use default"), st_.macDinh, [this](bool v) {
        st_.macDinh = v;
        ve();
      }), 1);
      fc->addLayout(r1);
      auto* r2 = new QHBoxLayout();
      Text* l2 = nhanChu(QStringLiteral("Port No:"));
      l2->setFixedWidth(130);
      r2->addWidget(l2);
      auto* box = new QComboBox();
      box->setObjectName(QStringLiteral("oCong"));
      box->setFixedWidth(220);
      box->setMinimumHeight(36);
      box->addItems(st_.dsCong);
      box->setPlaceholderText(st_.dsCong.isEmpty() ? NgonNgu::dich("no port") : NgonNgu::dich("select"));
      // Set explicitly because a filled combo box may select its first item by itself; -1 leaves
      // it unselected and shows the placeholder.
      box->setCurrentIndex(st_.cong ? int(st_.dsCong.indexOf(*st_.cong)) : -1);
      box->setEnabled(!st_.macDinh);
      box->setStyleSheet(QStringLiteral("QComboBox{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:4px 8px;}")
                             .arg(PosMau::css(st_.macDinh ? PosMau::tile() : PosMau::oNhap()), PosMau::css(PosMau::chu()),
                                  PosMau::css(PosMau::line())));
      // activated fires for the user's choices only, so setting the index above does not trigger
      // it. No redraw is needed, as the box already shows the new port.
      connect(box, &QComboBox::activated, this, [this, box](int i) {
        if (i >= 0) st_.cong = box->itemText(i);
      });
      r2->addWidget(box);
      r2->addSpacing(8);
      r2->addWidget(nut(QStringLiteral("Test"), [this] { app::chayNen(thu()); }, 88));
      r2->addStretch(1);
      fc->addLayout(r2);
      if (st_.dsCong.isEmpty())
        fc->addWidget(ghiChu(QStringLiteral("No COM port found on this machine. Plug the display in, then reopen this window.")));
      if (st_.macDinh) {
        const std::optional<QString> dau = ManHinhGia::congDau(st_.dsCong);
        fc->addWidget(ghiChu(!dau ? NgonNgu::dich("Use default: the first COM port — none found yet.")
                                  : ngon_ngu::tr("Use default: the first COM port ({0}).", {*dau})));
      }
      if (st_.baoLoi || st_.baoOk) {
        const bool bad = st_.baoLoi.has_value();
        Text* t = ghiChu(bad ? *st_.baoLoi : *st_.baoOk, [bad] { return bad ? PosMau::loi() : tbXanh(); });
        t->setObjectName(QStringLiteral("ketQuaThu"));
        fc->addWidget(t);
      }
    }
    col_->addWidget(frame);
    col_->addWidget(ghiChu(QStringLiteral("Note: the customer display shows the item just rung up and the amount due, so the guest can see a wrong tap straight away.")));
  }

  TrangThaiThietBi st_;

 private:
  // The parent of this object, so it is valid for as long as the object lives.
  QWidget* shell_;
  QVBoxLayout* col_;
  DsCongFn dsCongFn_;
};

// ---- "Printer sharing" ----

class HopChiaMayIn : public QObject {
 public:
  HopChiaMayIn(QWidget* shell, ChiaMayIn* chia) : QObject(shell), shell_(shell), chia_(chia) {
    col_ = static_cast<QVBoxLayout*>(shell->layout());
    // The relay is not owned here and may live on after the dialog; with this object as context
    // the connection ends when the object is deleted.
    connect(chia_, &ChiaMayIn::doi, this, [this] { ve(); });
    ve();
    app::chayNen(nap());
  }

  // Takes the address the relay already has, else looks one up, and reads the stored automatic
  // start. It runs when the dialog opens and again after a start.
  QCoro::Task<> nap() {
    QPointer<HopChiaMayIn> self(this);
    std::optional<QString> addr = chia_->diaChi() ? chia_->diaChi() : chia_->timDiaChi();
    auto read = ChiaMayIn::tuBat(app::db());
    const bool on = co_await read;
    if (!self) co_return;
    diaChi_ = addr;
    tuBat_ = on;
    ve();
  }

  // dangLam_ and the redraw take the action from both buttons before the wait begins, so a second
  // tap cannot start the relay twice. Afterwards nap() reads the address again, since the relay
  // may now have one of its own.
  QCoro::Task<> batDau() {
    QPointer<HopChiaMayIn> self(this);
    dangLam_ = true;
    ve();
    auto start = chia_->batDau();
    co_await start;
    if (!self) co_return;
    dangLam_ = false;
    ve();
    auto again = nap();
    co_await again;
  }

  // Uses the same busy flag as batDau(). The address is not read again, so the last one stays on
  // screen and Start can act at once.
  QCoro::Task<> dungLai() {
    QPointer<HopChiaMayIn> self(this);
    dangLam_ = true;
    ve();
    auto stop = chia_->dungLai();
    co_await stop;
    if (!self) co_return;
    dangLam_ = false;
    ve();
  }

  // Shows the new tick first and stores it afterwards; a failed write is logged and leaves the
  // tick as tapped. Nothing after the wait touches this object, so no QPointer is needed.
  QCoro::Task<> datTuBat(bool on) {
    tuBat_ = on;
    ve();
    try {
      auto write = ChiaMayIn::datTuBat(app::db(), on);
      co_await write;
    } catch (...) {
      app::ghiLoiBoQua(QStringLiteral("in"), QStringLiteral("store the automatic printer choice"));
    }
  }

  // The status line.
  QString trangThai() const {
    if (!chia_->dangChay()) return NgonNgu::dich("Printer sharing inactive");
    // With no address yet, port 9100 and three receipts, the untranslated line reads "Printer
    // sharing active on ?:9100  —  3 receipt(s) relayed". The spaces at the ends of the pieces are
    // part of the texts looked up.
    QString t = NgonNgu::dich("Printer sharing active on ") + diaChi_.value_or(QStringLiteral("?")) + QStringLiteral(":") +
                QString::number(chia_->cong());
    if (chia_->soDaChuyen() >= 1)
      t += QStringLiteral("  —  ") + QString::number(chia_->soDaChuyen()) + NgonNgu::dich(" receipt(s) relayed");
    return t;
  }

  void ve() {
    bo_cuc::xoaHet(col_);
    thanh(col_, QStringLiteral("Printer sharing"), {nut(QStringLiteral("Close"), [this] { mo_nhanh::dong(shell_); }, 92)});
    auto* r1 = new QHBoxLayout();
    r1->addWidget(nhanChu(QStringLiteral("Printer address")));
    auto* addrBox = new QWidget();
    addrBox->setObjectName(QStringLiteral("vpDiaChi"));
    addrBox->setAttribute(Qt::WA_StyledBackground, true);
    addrBox->setStyleSheet(QStringLiteral("#vpDiaChi{background:%1;border:1px solid %2;border-radius:8px;}")
                               .arg(PosMau::css(PosMau::oNhap()), PosMau::css(PosMau::line())));
    auto* al = new QHBoxLayout(addrBox);
    al->setContentsMargins(10, 6, 10, 6);
    Text* addr = diaChi_ ? phan_tu::chu(*diaChi_, 15, QFont::Bold, [] { return PosMau::chu(); })
                         : phan_tu::chu(QStringLiteral("not connected to a network"), 14, QFont::Normal, [] { return PosMau::loi(); });
    addr->setObjectName(QStringLiteral("diaChi"));
    addr->setCanh(Qt::AlignRight | Qt::AlignVCenter);
    al->addWidget(addr, 1);
    r1->addWidget(addrBox, 1);
    col_->addLayout(r1);
    auto* r2 = new QHBoxLayout();
    const bool running = chia_->dangChay();
    // Start needs a stopped relay, no start or stop under way, and a known address. Stop needs a
    // running relay and nothing under way, so at most one of the two can act.
    r2->addWidget(nut(QStringLiteral("Start"),
                      !running && !dangLam_ && diaChi_ ? std::function<void()>([this] { app::chayNen(batDau()); }) : std::function<void()>{},
                      128, tbXanh()));
    r2->addWidget(nut(QStringLiteral("Stop"), running && !dangLam_ ? std::function<void()>([this] { app::chayNen(dungLai()); }) : std::function<void()>{},
                      128));
    r2->addStretch(1);
    col_->addLayout(r2);
    col_->addWidget(danhDau(QStringLiteral("Automatically turn on Printer sharing"), tuBat_,
                            [this](bool v) { app::chayNen(datTuBat(v)); }));
    auto* line = new QWidget();
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground, true);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(PosMau::css(PosMau::line())));
    col_->addWidget(line);
    auto* r3 = new QHBoxLayout();
    r3->setSpacing(10);
    r3->addWidget(nhanChu(QStringLiteral("Status")));
    auto* dot = new QWidget();
    dot->setFixedSize(12, 12);
    dot->setAttribute(Qt::WA_StyledBackground, true);
    // A radius of 6 on a 12 px square makes a round dot.
    dot->setStyleSheet(QStringLiteral("background:%1;border-radius:6px;").arg(PosMau::css(running ? tbXanh() : QColor(Qt::gray))));
    r3->addWidget(dot);
    Text* status = phan_tu::chu(trangThai(), 14, QFont::Normal, [] { return PosMau::chu(); });
    status->setObjectName(QStringLiteral("trangThaiChia"));
    status->setXuongDong(true);
    r3->addWidget(status, 1);
    col_->addLayout(r3);
    if (chia_->loi()) {
      Text* err = ghiChu(NgonNgu::dich(*chia_->loi()), [] { return PosMau::loi(); });
      err->setObjectName(QStringLiteral("loiChia"));
      col_->addWidget(err);
    }
    col_->addWidget(ghiChu(QStringLiteral("Note: This feature is used for printing of receipt from your tablet. The tablet sends to the address above on port 9100; this machine passes it to the receipt printer set under Printer setup.")));
  }

 private:
  QWidget* shell_;
  QVBoxLayout* col_;
  // Not owned; the buttons and the status line use it, so it has to outlive the dialog.
  ChiaMayIn* chia_;
  // None until nap() finds an address; until then Start has no action.
  std::optional<QString> diaChi_;
  bool tuBat_ = false;
  // True from the tap on Start or Stop until the relay has finished that step.
  bool dangLam_ = false;
};

}  // namespace

QCoro::Task<> thietBiNgoaiMbh(QWidget* context, DsCongFn dsCong) {
  auto shown = mo_nhanh::hopThoai(
      [dsCong](mo_nhanh::LopHop*) {
        QWidget* shell = hop(640);
        shell->setProperty("vpHop", QStringLiteral("thietBi"));
        // The pointer is not kept, because the constructor makes the object a child of the shell,
        // which deletes it.
        new HopThietBi(shell, dsCong);
        return shell;
      },
      context);
  co_await shown;
}

QCoro::Task<> chiaMayInMbh(QWidget* context, ChiaMayIn* chia) {
  // Resolved before the builder is made, so the lambda captures a plain pointer that is never
  // null.
  ChiaMayIn* relay = chia ? chia : &ChiaMayIn::chung();
  auto shown = mo_nhanh::hopThoai(
      [relay](mo_nhanh::LopHop*) {
        QWidget* shell = hop(600);
        shell->setProperty("vpHop", QStringLiteral("chiaMayIn"));
        new HopChiaMayIn(shell, relay);
        return shell;
      },
      context);
  co_await shown;
}

}  // namespace mbh_thiet_bi
