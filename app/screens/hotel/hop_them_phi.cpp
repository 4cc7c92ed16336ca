/*
 * Lets staff put charges on a room bill in one of two modes: dishes picked from a menu, with
 * quantities and kitchen notes, or a single charge typed by hand. Everything entered lives in the
 * ThemPhi state s_, and the widgets are redrawn from it, so switching modes or refreshing a part
 * can destroy widgets without losing input. Taps that alter what is drawn change the state first
 * and queue the redraw, because the redraw removes the very button being handled. On confirmation
 * ok() has the state produce a result, copies it into the object shared with the caller and then
 * closes with true; if there is no result, the dialog stays and shows the state's message.
 */
#include "screens/hotel/hop_them_phi.h"

#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "i18n/ngon_ngu.h"
#include "screens/hotel/bieu_tuong_phong.h"
#include "screens/hotel/kit_phong.h"
#include "screens/kit/bo_cuc.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"

using namespace man_hinh_phong;
using bieu_tuong::Ma;

namespace {

Text* chuTp(const QString& t, int px, QFont::Weight w, std::function<QColor()> mau) {
  return phan_tu::chu(t, px, w, std::move(mau));
}

// The label of the other-charge price field.
QString nhanGia(const QString& loai) {
  return loai == QLatin1String("giam_gia") ? QStringLiteral("Discount amount") : QStringLiteral("Unit price");
}

// A horizontal strip whose mouse wheel scrolls sideways.
class DaiNgang : public QScrollArea {
 protected:
  // Prefers a sideways movement and otherwise uses the vertical one. A wheel notch down reports
  // -120, so the value grows by 120 and the strip moves right, held within the bar's range.
  // Accepting the event keeps it from scrolling something further out.
  void wheelEvent(QWheelEvent* e) override {
    const QPoint d = e->angleDelta();
    const int by = d.x() != 0 ? d.x() : d.y();
    QScrollBar* b = horizontalScrollBar();
    b->setValue(std::clamp(b->value() - by, b->minimum(), b->maximum()));
    e->accept();
  }
};

// A product picture decoded at 120 px wide, or a plain panel with a dish icon.
QWidget* anhMon(const std::optional<QString>& path) {
  if (path) {
    // Decoded once per file: the grid is redrawn on every tap.
    static QHash<QString, QPixmap> daGiai;
    // Failed decodes are stored as null pixmaps too, so an unreadable file is tried once and gets
    // the plain panel from then on.
    auto it = daGiai.find(*path);
    if (it == daGiai.end()) {
      QImageReader r(*path);
      const QSize s = r.size();
      // The height follows the width: 600 x 400 is read as 120 x 80. The minimum of 1 matters for
      // very flat pictures, where 4000 x 10 would come out as height 0. If the size cannot be read
      // beforehand, the picture is decoded unscaled.
      if (s.isValid() && s.width() > 0) r.setScaledSize(QSize(120, std::max(1, s.height() * 120 / s.width())));
      it = daGiai.insert(*path, QPixmap::fromImage(r.read()));
    }
    if (!it->isNull()) {
      auto* l = new QLabel();
      l->setFixedSize(60, 60);
      l->setScaledContents(true);
      l->setPixmap(*it);
      return l;
    }
  }
  auto* w = new The([] { return PosMau::panel(); }, 10);
  w->setFixedSize(60, 60);
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(phan_tu::icon(Ma::nhaHang, [] { return PosMau::chu38(); }, 26), 0, Qt::AlignCenter);
  return w;
}

class HopThemPhiW : public QWidget {
 public:
  // Tells whether closing would lose something. Text made of spaces alone does not count, nor do
  // the mode, the category, the kind of charge or the quantity, which take no typing to set again.
  bool coNhap() const {
    return !s_.dsChon.isEmpty() || !s_.tim.trimmed().isEmpty() || !s_.moTa.trimmed().isEmpty() || !s_.gia.trimmed().isEmpty();
  }
  // The shared result must not be null, since ok() writes through it. It is left untouched unless
  // a charge is confirmed.
  HopThemPhiW(QList<MonDichVu> ds, std::shared_ptr<KetQuaThemPhi> ra) : s_(std::move(ds)), ra_(std::move(ra)) {
    setObjectName(QStringLiteral("hopThemPhi"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    veKhung();
  }

 private:
  // Builds the whole dialog for the current mode, at the start and after each mode switch. The
  // search text, the description and the price are put back from s_.
  void veKhung() {
    QPointer<HopThemPhiW> self(this);
    bo_cuc::xoaHet(layout());
    // These point into the frame just cleared. Setting them to null lets the redraw methods see
    // which parts exist: in other-charge mode veLuoi() and veChon() return at once, and in menu
    // mode veLoiTay() does.
    luoi_ = nullptr;
    chon_ = nullptr;
    dai_ = nullptr;
    loaiW_ = loiW_ = nullptr;
    slW_ = nullptr;
    giaW_ = nullptr;
    // Without menu products the mode switch is left out and the dialog is smaller. With products
    // the large size holds in both modes, so switching does not make the window jump.
    const bool coMenu = !s_.dsMon().isEmpty();
    QWidget* than = s_.menu ? thanMenu() : thanTay();
    QWidget* canh = nullptr;
    if (coMenu) {
      canh = new QWidget();
      auto* hl = new QHBoxLayout(canh);
      hl->setContentsMargins(0, 0, 0, 0);
      hl->setSpacing(6);
      const QList<Cap> cheDo{{QStringLiteral("menu"), QStringLiteral("From the menu")}, {QStringLiteral("tay"), QStringLiteral("Other charge")}};
      for (const Cap& c : cheDo) {
        // True for the chip of the active mode: both sides are true for "menu" in menu mode, and
        // both false for the other chip in other-charge mode.
        const bool on = (c.first == QLatin1String("menu")) == s_.menu;
        Text* t = chuTp(c.second, 13, QFont::Bold, [on] { return on ? QColor(Qt::white) : PosMau::chu70(); });
        t->setContentsMargins(12, 8, 12, 8);
        const bool menu = c.first == QLatin1String("menu");
        NutBam* n = phan_tu::nutBam(t, [self, menu] {
          if (!self) return;
          self->s_.chonCheDo(menu);
          // Queued because veKhung() clears the header holding this chip, which must not happen
          // while its own tap is still being handled. The state has already changed by then.
          QMetaObject::invokeMethod(self, [self] { if (self) self->veKhung(); }, Qt::QueuedConnection);
        }, 7, 1, [on] { return on ? PosMau::accent() : PosMau::tile(); });
        n->setObjectName(QStringLiteral("chip-") + c.first);
        hl->addWidget(n);
      }
    }
    QList<QWidget*> nut;
    nut << new Nut(QStringLiteral("Cancel"), [self] {
      if (self) mo_nhanh::dong(self);
    });
    if (s_.menu) {
      // Both menu buttons start without a handler; veChon() gives them one once something is
      // selected.
      them_ = new Nut(QStringLiteral("Add to room bill"), nullptr);
      them_->setObjectName(QStringLiteral("nutThemPhi"));
      bep_ = new Nut(QStringLiteral("Add & send to kitchen"), nullptr, true, false, bieu_tuong_phong::bep);
      bep_->setObjectName(QStringLiteral("nutThemBep"));
      nut << them_ << bep_;
    } else {
      them_ = new Nut(QStringLiteral("Add to room bill"), [self] {
        if (self) self->ok(false);
      }, true);
      them_->setObjectName(QStringLiteral("nutThemPhi"));
      // Must be cleared here, since the button from menu mode went away with the old frame and
      // veChon() tests this pointer.
      bep_ = nullptr;
      nut << them_;
    }
    layout()->addWidget(khung(QStringLiteral("Add service"), than, nut, coMenu ? 1100 : 620, coMenu ? 740 : 460, canh));
    // Only now are the two columns and both buttons in place. veChon() also sets the button
    // handlers, so it cannot run from within thanMenu().
    if (s_.menu) {
      veLuoi();
      veChon();
    }
  }

  // Used by all confirm buttons; bep is true just for the one that sends to the kitchen. Without a
  // result, the part of the current mode that holds the error message is redrawn.
  void ok(bool bep) {
    const std::optional<KetQuaThemPhi> kq = s_.ok(bep);
    if (!kq) {
      if (s_.menu) veChon();
      else veLoiTay();
      return;
    }
    *ra_ = *kq;
    // Comes after the result is stored, so whoever is woken by the close can read it right away.
    mo_nhanh::dong(this, QVariant(true));
  }

  // --- menu mode ---
  QWidget* thanMenu() {
    QPointer<HopThemPhiW> self(this);
    auto* w = new QWidget();
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(14);
    auto* trai = new QVBoxLayout();
    trai->setSpacing(8);
    QLineEdit* o = nullptr;
    trai->addWidget(oNhap(o, QString(), {[self](const QString& t) {
                                           if (!self) return;
                                           self->s_.tim = t;
                                           // Direct rather than queued: the grid and strip are
                                           // rebuilt, but the search box that is being typed in is
                                           // not, so it keeps its focus.
                                           self->veLuoi();
                                         },
                                         1, QStringLiteral("Search the menu"), false, true}));
    o->setObjectName(QStringLiteral("timMon"));
    // Restores the search after a mode switch. luoi_ is still null at this point, so a callback
    // set off by this line would find nothing to draw, and veKhung() draws the grid afterwards.
    o->setText(s_.tim);
    dai_ = new DaiNgang();
    dai_->setFixedHeight(44);
    dai_->setFrameShape(QFrame::NoFrame);
    dai_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dai_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dai_->setStyleSheet(QStringLiteral("background: transparent;"));
    dai_->setWidgetResizable(true);
    trai->addWidget(dai_);
    auto* cuon = new QScrollArea();
    cuon->setWidgetResizable(true);
    cuon->setFrameShape(QFrame::NoFrame);
    cuon->setStyleSheet(QStringLiteral("background: transparent;"));
    cuon->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* luoiW = new QWidget();
    luoi_ = new QGridLayout(luoiW);
    luoi_->setContentsMargins(0, 0, 0, 0);
    luoi_->setSpacing(8);
    cuon->setWidget(luoiW);
    trai->addWidget(cuon, 1);
    row->addLayout(trai, 1);
    auto* phai = new The([] { return PosMau::panel2(); }, 14, [] { return PosMau::line(); });
    phai->setFixedWidth(360);
    chon_ = new QVBoxLayout(phai);
    chon_->setContentsMargins(12, 10, 12, 10);
    row->addWidget(phai);
    return w;
  }

  // Redraws the category chips with their product counts and the mark on the active one. It runs
  // as part of veLuoi(), so strip and grid show the same state.
  void veDai() {
    QPointer<HopThemPhiW> self(this);
    if (!dai_) return;
    dai_->setVisible(s_.coDaiNhom());
    if (!s_.coDaiNhom()) return;
    // Read before the content is replaced, to be put back at the end; otherwise a tap on a far
    // category would send the strip back to its start.
    const int x = dai_->horizontalScrollBar()->value();
    auto* inner = new QWidget();
    auto* hl = new QHBoxLayout(inner);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(6);
    // The empty key stands for all categories and is shown as "All"; the rest are the state's own
    // category names, which are shown as they are.
    QStringList keys{QString()};
    keys += s_.cacNhom();
    for (const QString& k : keys) {
      const bool on = s_.nhom == k;
      auto* c = new QWidget();
      auto* cl = new QHBoxLayout(c);
      cl->setContentsMargins(12, 6, 12, 6);
      cl->setSpacing(6);
      cl->addWidget(chuTp(k.isEmpty() ? ngon_ngu::tr(QStringLiteral("All")) : k, 13, QFont::Bold,
                          [on] { return on ? QColor(Qt::white) : PosMau::chu(); }));
      cl->addWidget(chuTp(QString::number(s_.soMonNhom(k)), 12, QFont::Normal,
                          [on] { return on ? QColor(255, 255, 255, 200) : PosMau::chu54(); }));
      NutBam* n = phan_tu::nutBam(c, [self, k] {
        if (!self) return;
        self->s_.nhom = k;
        // QScrollArea::setWidget() deletes the old content at once, this chip included, so the
        // redraw has to wait until the tap has been handled.
        QMetaObject::invokeMethod(self, [self] { if (self) self->veLuoi(); }, Qt::QueuedConnection);
      }, 16, 1, [on] { return on ? PosMau::accent() : PosMau::tile(); });
      n->setObjectName(QStringLiteral("nhom-") + k);
      hl->addWidget(n);
    }
    hl->addStretch();
    dai_->setWidget(inner);
    dai_->horizontalScrollBar()->setValue(x);
  }

  // Rebuilds the strip and the grid from the state after a search, a category tap or a change in
  // the selection, since the tiles carry the selected quantities.
  void veLuoi() {
    QPointer<HopThemPhiW> self(this);
    if (!luoi_) return;
    veDai();
    bo_cuc::xoaHet(luoi_);
    const QList<qsizetype> hien = s_.monHien();
    if (hien.isEmpty()) {
      luoi_->addWidget(chuTp(ngon_ngu::tr(QStringLiteral("No product matches")), 14, QFont::Normal,
                             [] { return PosMau::chu54(); }),
                       0, 0, Qt::AlignCenter);
      return;
    }
    constexpr int kCot = 3;
    int i = 0;
    // m is the product's index in the full list, not its place among the visible ones. It
    // therefore stays right for slMon() and them() however the grid is filtered; i counts the
    // tiles actually placed.
    for (qsizetype m : hien) {
      const MonDichVu& mon = s_.dsMon()[m];
      const qint64 sl = s_.slMon(m);
      auto* c = new QWidget();
      auto* cl = new QHBoxLayout(c);
      cl->setContentsMargins(8, 8, 8, 8);
      cl->setSpacing(10);
      cl->addWidget(anhMon(mon.picture));
      auto* col = new QVBoxLayout();
      col->setSpacing(2);
      Text* ten = chuTp(mon.name, 13, QFont::Bold, [] { return PosMau::chu(); });
      ten->setXuongDong(true);
      col->addWidget(ten);
      col->addWidget(chuTp(tien(mon.price), 12, QFont::Normal, [] { return PosMau::chu70(); }));
      col->addStretch();
      cl->addLayout(col, 1);
      if (sl > 0) {
        Text* b = chuTp(QString::number(sl), 12, QFont::ExtraBold, [] { return QColor(Qt::white); });
        b->setCanh(Qt::AlignCenter);
        auto* tron = new The([] { return PosMau::accent(); }, 12);
        tron->setFixedSize(24, 24);
        auto* tl = new QVBoxLayout(tron);
        tl->setContentsMargins(0, 0, 0, 0);
        tl->addWidget(b);
        cl->addWidget(tron, 0, Qt::AlignTop);
      }
      NutBam* n = phan_tu::nutBam(c, [self, m] {
        if (!self) return;
        self->s_.them(m);
        QMetaObject::invokeMethod(self, [self] {
          if (!self) return;
          self->veLuoi();
          self->veChon();
        }, Qt::QueuedConnection);
      }, 12, 1, [sl] { return sl > 0 ? PosMau::tileSel() : PosMau::tile(); });
      n->setObjectName(QStringLiteral("mon-") + QString::number(m));
      n->setMaximumWidth(260);
      n->setFixedHeight(78);
      // With 3 columns the fifth tile, i = 4, lands in row 1, column 1.
      luoi_->addWidget(n, i / kCot, i % kCot);
      ++i;
    }
    luoi_->setRowStretch(int((hien.size() + kCot - 1) / kCot), 1);
  }

  // Rebuilds the selection panel, the total, the error message and the handlers of the confirm
  // buttons. Kitchen notes survive because each edit is already stored in the state.
  void veChon() {
    QPointer<HopThemPhiW> self(this);
    if (!chon_) return;
    bo_cuc::xoaHet(chon_);
    auto* dau = new QHBoxLayout();
    dau->addWidget(chuTp(ngon_ngu::tr(QStringLiteral("Selected ({0})"), {s_.tongSl()}), 15, QFont::ExtraBold,
                         [] { return PosMau::chu(); }),
                   1);
    if (!s_.dsChon.isEmpty()) {
      auto* xoa = phan_tu::nutChu(QStringLiteral("Clear all"), false, [self] {
        if (!self) return;
        self->s_.xoaHet();
        QMetaObject::invokeMethod(self, [self] {
          if (!self) return;
          self->veLuoi();
          self->veChon();
        }, Qt::QueuedConnection);
      });
      xoa->setObjectName(QStringLiteral("xoaHet"));
      dau->addWidget(xoa);
    }
    chon_->addLayout(dau);
    auto* cuon = new QScrollArea();
    cuon->setWidgetResizable(true);
    cuon->setFrameShape(QFrame::NoFrame);
    cuon->setStyleSheet(QStringLiteral("background: transparent;"));
    cuon->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget();
    auto* il = new QVBoxLayout(inner);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(6);
    if (s_.dsChon.isEmpty())
      il->addWidget(chuTp(ngon_ngu::tr(QStringLiteral("Tap a dish to add it.")), 13, QFont::Normal,
                          [] { return PosMau::chu54(); }),
                    0, Qt::AlignHCenter);
    // The handlers below keep the row number i, which holds only until the list changes. That is
    // why a quantity change is followed by a rebuild of the rows.
    for (qsizetype i = 0; i < s_.dsChon.size(); ++i) {
      const ThemPhi::DongChon& d = s_.dsChon[i];
      const MonDichVu& mon = s_.dsMon()[d.mon];
      if (i > 0) {
        auto* ke = new The([] { return PosMau::line(); });
        ke->setFixedHeight(1);
        il->addWidget(ke);
      }
      auto* r1 = new QHBoxLayout();
      Text* ten = chuTp(mon.name, 13, QFont::Bold, [] { return PosMau::chu(); });
      ten->setXuongDong(true);
      r1->addWidget(ten, 1);
      // The line amount is price times quantity, so 3 of a dish at 4.50 show 13.50.
      r1->addWidget(chuTp(tien(mon.price * double(d.sl)), 13, QFont::DemiBold, [] { return PosMau::chu(); }), 0, Qt::AlignTop);
      il->addLayout(r1);
      auto* r2 = new QHBoxLayout();
      r2->setSpacing(6);
      auto doi = [self, i](qint64 n) {
        if (!self) return;
        self->s_.doiSl(i, n);
        QMetaObject::invokeMethod(self, [self] {
          if (!self) return;
          self->veLuoi();
          self->veChon();
        }, Qt::QueuedConnection);
      };
      const qint64 sl = d.sl;
      // At quantity 1 the minus sign turns into a bin, and the tap passes 0 to doiSl().
      QWidget* tru = nutTron(sl == 1 ? bieu_tuong_phong::thungRac : bieu_tuong_phong::tru, [doi, sl] { doi(sl - 1); });
      tru->setObjectName(QStringLiteral("tru-") + QString::number(i));
      r2->addWidget(tru);
      Text* so = chuTp(QString::number(sl), 14, QFont::Bold, [] { return PosMau::chu(); });
      so->setMinimumWidth(24);
      so->setCanh(Qt::AlignCenter);
      r2->addWidget(so);
      // 99 is the upper limit of the buttons: from 98 one more tap is possible, then plus has an
      // empty handler.
      QWidget* cong = nutTron(bieu_tuong_phong::cong, sl >= 99 ? std::function<void()>() : [doi, sl] { doi(sl + 1); });
      cong->setObjectName(QStringLiteral("cong-") + QString::number(i));
      r2->addWidget(cong);
      auto* note = new QLineEdit(d.ghiChu);
      note->setObjectName(QStringLiteral("ghiChu-") + QString::number(i));
      note->setPlaceholderText(ngon_ngu::tr(QStringLiteral("Note for the kitchen")));
      note->setMinimumHeight(36);
      note->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:12px;padding:0 10px;}")
                              .arg(PosMau::css(PosMau::oNhap()), PosMau::css(PosMau::chu()), PosMau::css(PosMau::line())));
      // Connected after the field got its text, so building a row does not write the note back.
      // Typing updates the state without a redraw, which would take the focus away. The bounds
      // test covers a row whose field outlives its entry in the list.
      connect(note, &QLineEdit::textChanged, this, [self, i](const QString& t) {
        if (self && i < self->s_.dsChon.size()) self->s_.dsChon[i].ghiChu = t;
      });
      r2->addWidget(note, 1);
      il->addLayout(r2);
    }
    il->addStretch();
    cuon->setWidget(inner);
    chon_->addWidget(cuon, 1);
    chon_->addWidget(dongSo(QStringLiteral("Total"), tien(s_.tong()), 15, true));
    chon_->addWidget(oLoi(s_.loi));
    // With nothing selected both confirm buttons get empty handlers.
    const bool co = !s_.dsChon.isEmpty();
    if (them_) them_->setBam(co ? std::function<void()>([self] {
      if (self) self->ok(false);
    })
                                : std::function<void()>());
    if (bep_) bep_->setBam(co ? std::function<void()>([self] {
      if (self) self->ok(true);
    })
                              : std::function<void()>());
  }

  // --- other charge ---
  QWidget* thanTay() {
    QPointer<HopThemPhiW> self(this);
    auto* w = new QWidget();
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(18, 14, 18, 14);
    l->setSpacing(10);
    auto* inner = new QWidget();
    inner->setMaximumWidth(580);
    auto* il = new QVBoxLayout(inner);
    il->setContentsMargins(0, 0, 0, 0);
    il->setSpacing(10);
    loaiW_ = new QVBoxLayout();
    il->addLayout(loaiW_);
    veLoai();
    QLineEdit* moTa = nullptr;
    il->addWidget(oNhap(moTa, QStringLiteral("Description *"), {[self](const QString& t) {
                                                                   if (self) self->s_.moTa = t;
                                                                 },
                                                                 1, std::nullopt, false, true}));
    moTa->setObjectName(QStringLiteral("moTaPhi"));
    // Puts back what was typed before a switch to the menu and back.
    moTa->setText(s_.moTa);
    QLineEdit* gia = nullptr;
    giaW_ = oNhap(gia, nhanGia(s_.loai),
                  {[self](const QString& t) {
                     if (self) self->s_.gia = t;
                   },
                   1, std::nullopt, true, false});
    gia->setObjectName(QStringLiteral("giaPhi"));
    gia->setText(s_.gia);
    giaW_->setFixedWidth(180);
    il->addWidget(giaW_);
    slW_ = new QHBoxLayout();
    il->addLayout(slW_);
    veSl();
    loiW_ = new QVBoxLayout();
    il->addLayout(loiW_);
    veLoiTay();
    l->addWidget(inner);
    l->addStretch();
    return w;
  }

  // The kind picker is drawn again after each choice so that the mark follows the state.
  void veLoai() {
    QPointer<HopThemPhiW> self(this);
    bo_cuc::xoaHet(loaiW_);
    loaiW_->addWidget(chonMot({{QStringLiteral("dich_vu"), QStringLiteral("Service")},
                               {QStringLiteral("phu_thu"), QStringLiteral("Surcharge")},
                               {QStringLiteral("giam_gia"), QStringLiteral("Discount")}},
                              s_.loai, [self](const QString& k) {
                                if (!self) return;
                                self->s_.loai = k;
                                QMetaObject::invokeMethod(self, [self] {
                                  if (!self) return;
                                  self->veLoai();
                                  // The label is changed in place because rebuilding the price
                                  // field would drop its focus. It takes the first Text inside
                                  // giaW_, so oNhap() must not put another one before the label.
                                  if (auto* t = self->giaW_->findChild<Text*>()) t->setText(ngon_ngu::tr(nhanGia(self->s_.loai)));
                                }, Qt::QueuedConnection);
                              }));
  }

  // Redraws just the quantity row, so tapping plus or minus leaves the typed description and price
  // alone.
  void veSl() {
    QPointer<HopThemPhiW> self(this);
    bo_cuc::xoaHet(slW_);
    slW_->addWidget(chuTp(ngon_ngu::tr(QStringLiteral("Quantity")), 14, QFont::Normal, [] { return PosMau::chu70(); }));
    slW_->addSpacing(10);
    auto doi = [self](qint64 by) {
      if (!self) return;
      // Held between 1 and 99, the same range in which the two buttons below have handlers: at 1
      // minus gets none, at 99 plus gets none.
      self->s_.sl = std::clamp<qint64>(self->s_.sl + by, 1, 99);
      QMetaObject::invokeMethod(self, [self] { if (self) self->veSl(); }, Qt::QueuedConnection);
    };
    QWidget* tru = nutTron(bieu_tuong_phong::tru, s_.sl <= 1 ? std::function<void()>() : [doi] { doi(-1); });
    tru->setObjectName(QStringLiteral("truSl"));
    slW_->addWidget(tru);
    Text* so = chuTp(QString::number(s_.sl), 15, QFont::Bold, [] { return PosMau::chu(); });
    so->setObjectName(QStringLiteral("slPhi"));
    so->setMinimumWidth(28);
    so->setCanh(Qt::AlignCenter);
    slW_->addWidget(so);
    QWidget* cong = nutTron(bieu_tuong_phong::cong, s_.sl >= 99 ? std::function<void()>() : [doi] { doi(1); });
    cong->setObjectName(QStringLiteral("congSl"));
    slW_->addWidget(cong);
    slW_->addStretch();
  }

  // Also reached while no error slot exists, hence the null test.
  void veLoiTay() {
    if (!loiW_) return;
    bo_cuc::xoaHet(loiW_);
    loiW_->addWidget(oLoi(s_.loi));
  }

  // Holds all the input of both modes and outlives each rebuilt frame.
  ThemPhi s_;
  // Shared with the caller, so the result can still be read after the dialog has been destroyed.
  std::shared_ptr<KetQuaThemPhi> ra_;
  // The layouts and widgets from here down belong to the current frame. Those of the inactive mode
  // are null.
  QGridLayout* luoi_ = nullptr;
  QVBoxLayout* chon_ = nullptr;
  QScrollArea* dai_ = nullptr;
  Nut* them_ = nullptr;
  Nut* bep_ = nullptr;
  QVBoxLayout *loaiW_ = nullptr, *loiW_ = nullptr;
  QHBoxLayout* slW_ = nullptr;
  QWidget* giaW_ = nullptr;
};

}  // namespace

// Created without a parent, so the caller has to place or delete it. The result object has to
// exist already and holds a new value only after the dialog closes with true.
QWidget* hopThemPhi(QList<MonDichVu> dsMon, std::shared_ptr<KetQuaThemPhi> ra) {
  return new HopThemPhiW(std::move(dsMon), std::move(ra));
}

// False for a null pointer or a widget not made by hopThemPhi(), so such a dialog counts as having
// nothing to lose.
bool hopThemPhiCoNhap(QWidget* hop) {
  const auto* w = dynamic_cast<const HopThemPhiW*>(hop);
  return w && w->coNhap();
}
