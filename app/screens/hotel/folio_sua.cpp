/*
 * Builds the four dialog bodies that edit an open bill: payment, discount, note and early check-in
 * surcharge. Each one holds a state object from folio_sua and no bill logic of its own. The text
 * fields write what is typed into that state, and ve() redraws the parts that depend on it. The
 * confirm button asks the state for ok(): a result closes the dialog with it as text, while none
 * leaves the dialog open and redraws it with the state's loi. Nothing is posted from here, so
 * closing without a result changes nothing.
 */
#include "screens/hotel/folio_sua.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "hotel/folio_sua.h"
#include "i18n/ngon_ngu.h"
#include "screens/hotel/kit_phong.h"
#include "screens/kit/bo_cuc.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"

using namespace man_hinh_phong;

namespace {

// Marks the discount amount in the summary of the discount dialog.
const QColor kMauGiam = QColor::fromRgba(0xFFFFB74D);

// A dialog body with a part redrawn after each change (chips, sums, the error box); the text
// fields stay put so they keep the focus and the caret.
class HopSua : public QWidget {
 public:
  // Prepares the empty body only. than_ has no parent until the subclass puts it into its khung
  // and adds that to layout(), so each subclass does this in its own constructor.
  explicit HopSua(const char* ten) {
    setObjectName(QString::fromLatin1(ten));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    than_ = new QWidget();
    tl_ = new QVBoxLayout(than_);
    tl_->setContentsMargins(18, 16, 18, 16);
    tl_->setSpacing(10);
  }

 protected:
  // Adds an empty slot at the present end of the body. ve() clears and refills the slot later, so
  // its place among the fixed fields is settled by when moi() is called, not by when it is drawn.
  QVBoxLayout* moi() {
    auto* v = new QVBoxLayout();
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    tl_->addLayout(v);
    return v;
  }
  // An empty text is still a result: the optional holds a value, so it goes through the first
  // branch and differs from a cancel, which closes with no value at all.
  void dong(const std::optional<QString>& ketQua) {
    QPointer<HopSua> self(this);
    if (ketQua) mo_nhanh::dong(self, QVariant(*ketQua));
    else mo_nhanh::dong(self);
  }
  Nut* nutHuy() {
    QPointer<HopSua> self(this);
    // The QPointer turns null once the dialog is deleted, so a click handled after that does
    // nothing. The other handlers here check self for the same reason.
    return new Nut(QStringLiteral("Cancel"), [self] {
      if (self) self->dong(std::nullopt);
    });
  }
  QWidget* than_;
  QVBoxLayout* tl_;
};

// fromStdString reads the bytes as UTF-8, so names and notes with accents keep their letters.
QString jsonText(const Json& j) { return QString::fromStdString(j.dump()); }

class HopThuTienW : public HopSua {
 public:
  // Members are initialised in the order of their declaration, s_ before ds_. The state therefore
  // reads ds while it is still full, and only then is the list moved away. Declaring ds_ first
  // would hand the state an empty list.
  HopThuTienW(QList<PhuongThuc> ds, std::optional<double> goiY) : HopSua("hopThuTien"), s_(goiY, ds), ds_(std::move(ds)) {
    QPointer<HopThuTienW> self(this);
    QLineEdit* so = nullptr;
    // Typing only stores the text and does not redraw, as nothing drawn depends on the amount. An
    // error on show stays until the next ve().
    tl_->addWidget(oNhap(so, QStringLiteral("Amount"), {[self](const QString& t) {
                                                         if (self) self->s_.so = t;
                                                       },
                                                       1, std::nullopt, true, true}));
    so->setObjectName(QStringLiteral("oSoTien"));
    // The field starts from the state's own text, so the two agree before anything is typed.
    so->setText(s_.so);
    tl_->addWidget(nhan(QStringLiteral("METHOD")));
    cach_ = moi();
    QLineEdit* ghi = nullptr;
    tl_->addWidget(oNhap(ghi, QStringLiteral("Note (optional)"), {[self](const QString& t) {
                                                                    if (self) self->s_.ghiChu = t;
                                                                  },
                                                                  1, std::nullopt, false, false}));
    loi_ = moi();
    auto* ok = new Nut(QStringLiteral("Record payment"), [self] {
      if (!self) return;
      // The state decides whether the input is good. When ok() gives none, ve() puts its message
      // into the error slot and the typed text stays in the fields.
      if (const std::optional<Json> r = self->s_.ok()) self->dong(jsonText(*r));
      else self->ve();
    }, true);
    ok->setObjectName(QStringLiteral("nutGhiTien"));
    layout()->addWidget(khung(QStringLiteral("Take payment"), than_, {nutHuy(), ok}, 480));
    // Comes last because cach_ and loi_ have no value until their moi() calls have run, and ve()
    // clears both.
    ve();
  }

 private:
  void ve() {
    QPointer<HopThuTienW> self(this);
    bo_cuc::xoaHet(cach_);
    QList<Cap> cap;
    // The code becomes the key that the state stores in phuongThuc, and the name is what the chip
    // shows.
    for (const PhuongThuc& p : ds_) cap.append({p.ma, p.ten});
    // The chosen key is handed over when the chips are built, so a pick is stored first and the
    // whole row is then built again.
    cach_->addWidget(chonMot(cap, s_.phuongThuc, [self](const QString& k) {
      if (!self) return;
      self->s_.phuongThuc = k;
      self->ve();
    }));
    bo_cuc::xoaHet(loi_);
    loi_->addWidget(oLoi(s_.loi));
    datLaiHop(this);
  }
  folio_sua::ThuTien s_;
  QList<PhuongThuc> ds_;
  QVBoxLayout *cach_, *loi_;
};

class HopGiamGiaW : public HopSua {
 public:
  // The whole folio moves into the state, which works out the base and the amount taken off. ve()
  // reads it back from there.
  explicit HopGiamGiaW(Folio f) : HopSua("hopGiamGia"), s_(std::move(f)) {
    QPointer<HopGiamGiaW> self(this);
    tl_->addWidget(nhan(QStringLiteral("APPLY TO")));
    apDung_ = moi();
    tl_->addWidget(nhan(QStringLiteral("DISCOUNT")));
    auto* hang = new QHBoxLayout();
    // A plain layout and not moi(), since the % and amount chips sit in one row with the field
    // instead of taking a row of the body.
    kieu_ = new QVBoxLayout();
    hang->addLayout(kieu_);
    QLineEdit* gt = nullptr;
    // Unlike the payment field this one redraws on each change, because the summary shows the
    // resulting amount. No text is set during construction, and none may be before tom_ and loi_
    // exist, as the handler calls ve().
    oGt_ = oNhap(gt, QStringLiteral("Percent"), {[self](const QString& t) {
                                                  if (!self) return;
                                                  self->s_.giaTri = t;
                                                  self->ve();
                                                },
                                                1, std::nullopt, true, true});
    gt->setObjectName(QStringLiteral("oGiamGia"));
    hang->addWidget(oGt_, 1);
    tl_->addLayout(hang);
    QLineEdit* lyDo = nullptr;
    auto* oLyDo = oNhap(lyDo, QStringLiteral("Reason *"), {[self](const QString& t) {
                                                            if (self) self->s_.lyDo = t;
                                                          },
                                                          1, std::nullopt, false, false});
    lyDo->setObjectName(QStringLiteral("oLyDo"));
    tl_->addWidget(oLyDo);
    tom_ = moi();
    loi_ = moi();
    auto* ok = new Nut(QStringLiteral("Apply discount"), [self] {
      if (!self) return;
      if (const std::optional<Json> r = self->s_.ok()) self->dong(jsonText(*r));
      else self->ve();
    }, true);
    ok->setObjectName(QStringLiteral("nutGiamGia"));
    layout()->addWidget(khung(QStringLiteral("Discount"), than_, {nutHuy(), ok}, 480));
    ve();
  }

 private:
  // Rebuilds the chips, the hint, the summary and the error box from the state. The value and
  // reason fields are outside these slots, so typing goes on undisturbed.
  void ve() {
    QPointer<HopGiamGiaW> self(this);
    const bool phong = s_.apDung == QLatin1String("giam_gia_phong");
    bo_cuc::xoaHet(apDung_);
    apDung_->addWidget(chonMot({{"giam_gia_phong", ngon_ngu::tr(QStringLiteral("Room charge"))},
                                {"giam_gia", ngon_ngu::tr(QStringLiteral("Whole bill"))}},
                               s_.apDung, [self](const QString& k) {
                                 if (!self) return;
                                 self->s_.apDung = k;
                                 self->ve();
                               }));
    // Three cases: a discount on the whole bill leaves the VAT alone, one on the room lowers the
    // VAT base when the stay has VAT, and without VAT the hint does not mention it.
    const QString giaiThich = !phong ? QStringLiteral("Taken off the total. VAT on the room does not change.")
                              : s_.folio.coVat ? QStringLiteral("Lowers the room charge — VAT is calculated on the lower amount.")
                                               : QStringLiteral("Lowers the room charge.");
    Text* g = phan_tu::chu(ngon_ngu::tr(giaiThich), 12, QFont::Normal, [] { return PosMau::chu54(); });
    g->setXuongDong(true);
    apDung_->addWidget(g);
    bo_cuc::xoaHet(kieu_);
    QWidget* chips = chonMot({{"pt", QStringLiteral("%")}, {"tien", ngon_ngu::tr(QStringLiteral("Amount"))}}, s_.kieu,
                             [self](const QString& k) {
                               if (!self) return;
                               self->s_.kieu = k;
                               self->ve();
                             });
    chips->setMinimumWidth(150);  // both chips on one row beside the field
    kieu_->addWidget(chips, 0, Qt::AlignBottom);
    // The field is not rebuilt, so its label is found inside it and changed in place when the kind
    // switches between percent and amount.
    if (auto* nhanO = oGt_->findChild<Text*>())
    {
      const bool pt = s_.kieu == QLatin1String("pt");
      nhanO->setText(pt ? ngon_ngu::tr(QStringLiteral("Percent")) : ngon_ngu::tr(QStringLiteral("Amount")));
    }
    bo_cuc::xoaHet(tom_);
    auto* hop = new The([] { return PosMau::tile(); }, 12);
    auto* hl = new QVBoxLayout(hop);
    hl->setContentsMargins(12, 8, 12, 8);
    hl->addWidget(dongSo(phong ? QStringLiteral("Room charge") : QStringLiteral("Bill before discount"), tien(s_.coSo())));
    // The minus sign is put on here as text, so the line expects soTien() without a sign of its
    // own.
    QWidget* giam = dongSo(QStringLiteral("Discount"), QStringLiteral("\u2212") + tien(s_.soTien()), 14, true, kMauGiam);
    giam->setObjectName(QStringLiteral("dongGiam"));
    hl->addWidget(giam);
    tom_->addWidget(hop);
    bo_cuc::xoaHet(loi_);
    loi_->addWidget(oLoi(s_.loi));
    datLaiHop(this);
  }
  folio_sua::GiamGia s_;
  QVBoxLayout *apDung_, *kieu_, *tom_, *loi_;
  QWidget* oGt_;
};

class HopGhiChuW : public HopSua {
 public:
  // The old note is copied into the state and not moved, because the field and the title below
  // still need it.
  explicit HopGhiChuW(QString cu) : HopSua("hopGhiChu"), s_(cu) {
    QPointer<HopGhiChuW> self(this);
    QLineEdit* o = nullptr;
    tl_->addWidget(oNhap(o, QStringLiteral("Note"), {[self](const QString& t) {
                                                      if (self) self->s_.text = t;
                                                    },
                                                    4, QStringLiteral("Add a note for this stay…"), false, true}));
    o->setObjectName(QStringLiteral("oGhiChu"));
    o->setText(cu);
    loi_ = moi();
    auto* ok = new Nut(QStringLiteral("Save"), [self] {
      if (!self) return;
      // The note closes as the text itself, not as JSON like the other three dialogs.
      if (const std::optional<QString> r = self->s_.ok()) self->dong(*r);
      else self->ve();
    }, true);
    ok->setObjectName(QStringLiteral("nutLuuGhiChu"));
    layout()->addWidget(khung(cu.isEmpty() ? QStringLiteral("Add note") : QStringLiteral("Edit note"), than_, {nutHuy(), ok}, 480));
    ve();
  }

 private:
  // Only the error box depends on the state here, so this runs once at the start and again after a
  // refused save.
  void ve() {
    bo_cuc::xoaHet(loi_);
    loi_->addWidget(oLoi(s_.loi));
    datLaiHop(this);
  }
  folio_sua::GhiChu s_;
  QVBoxLayout* loi_;
};

class HopNhanSomW : public HopSua {
 public:
  explicit HopNhanSomW(Folio f) : HopSua("hopNhanSom"), s_(std::move(f)) {
    QPointer<HopNhanSomW> self(this);
    kieu_ = moi();
    oGt_ = oNhap(o_, QStringLiteral("Amount"), {[self](const QString& t) {
                                                 // dangDat_ tells a change made by datGt() from one
                                                 // made by the user. Only the user's change is
                                                 // written back to the state.
                                                 if (!self || self->dangDat_) return;
                                                 self->s_.gt = t;
                                                 self->ve();
                                               },
                                               1, std::nullopt, true, true});
    o_->setObjectName(QStringLiteral("oNhanSom"));
    tl_->addWidget(oGt_);
    // Shown only when the stay has a daily rate. It cannot change while the dialog is open, so it
    // is not in a redrawn slot.
    if (s_.folio.giaNgay)
      tl_->addWidget(dongSo(ngon_ngu::tr(QStringLiteral("Daily rate {0}"), {tien(*s_.folio.giaNgay)}), QString()));
    tong_ = moi();
    if (!s_.dongLuat().isEmpty()) {
      Text* t = phan_tu::chu(s_.dongLuat(), 13, QFont::Bold, [] { return PosMau::accent(); });
      t->setXuongDong(true);
      // The state goes back to the hotel rule first, then the field takes the new value, then the
      // chips and the sum follow. The field would keep the old text without datGt(), as ve() never
      // touches it.
      auto* nut = phan_tu::nutBam(t, [self] {
        if (!self) return;
        self->s_.dungLuat();
        self->datGt();
        self->ve();
      }, 8);
      nut->setObjectName(QStringLiteral("nutLuat"));
      tl_->addWidget(nut);
    }
    loi_ = moi();
    auto* ok = new Nut(QStringLiteral("Save"), [self] {
      if (!self) return;
      if (const std::optional<Json> r = self->s_.ok()) self->dong(jsonText(*r));
      else self->ve();
    }, true);
    ok->setObjectName(QStringLiteral("nutLuuNhanSom"));
    layout()->addWidget(khung(QStringLiteral("Early check-in surcharge"), than_, {nutHuy(), ok}, 460));
    // The starting value goes in once every part that its change handler draws exists.
    datGt();
    ve();
  }

 private:
  // The field shows the state's value; its change handler stays out of it.
  void datGt() {
    // setText calls the change handler before it returns, so the flag needs to be up only around
    // this one call.
    dangDat_ = true;
    o_->setText(s_.gt);
    dangDat_ = false;
  }
  void ve() {
    QPointer<HopNhanSomW> self(this);
    const bool pt = s_.kieu == QLatin1String("pt");
    bo_cuc::xoaHet(kieu_);
    kieu_->addWidget(chonMot({{"tien", ngon_ngu::tr(QStringLiteral("Amount"))},
                              {"pt", ngon_ngu::tr(QStringLiteral("% of the daily rate"))}},
                             s_.kieu, [self](const QString& k) {
                               if (!self) return;
                               self->s_.kieu = k;
                               self->ve();
                             }));
    if (auto* nhanO = oGt_->findChild<Text*>())
      nhanO->setText(pt ? ngon_ngu::tr(QStringLiteral("% of the daily rate")) : ngon_ngu::tr(QStringLiteral("Amount")));
    bo_cuc::xoaHet(tong_);
    // The amount comes from the state for either kind, so a percentage is already turned into
    // money when it is shown.
    QWidget* t = dongSo(QStringLiteral("Surcharge"), tien(s_.thanhTien()), 14, true);
    t->setObjectName(QStringLiteral("dongPhuThu"));
    tong_->addWidget(t);
    bo_cuc::xoaHet(loi_);
    loi_->addWidget(oLoi(s_.loi));
    datLaiHop(this);
  }
  folio_sua::NhanSom s_;
  QVBoxLayout *kieu_ = nullptr, *tong_ = nullptr, *loi_ = nullptr;
  QWidget* oGt_ = nullptr;
  QLineEdit* o_ = nullptr;
  bool dangDat_ = false;
};

}  // namespace

// The dialogs are made without a parent; whoever calls these functions takes them over.
QWidget* hopThuTien(QList<PhuongThuc> ds, std::optional<double> goiY) { return new HopThuTienW(std::move(ds), goiY); }
QWidget* hopGiamGia(Folio f) { return new HopGiamGiaW(std::move(f)); }
QWidget* hopNhanSom(Folio f) { return new HopNhanSomW(std::move(f)); }
QWidget* hopGhiChu(QString cu) { return new HopGhiChuW(std::move(cu)); }
