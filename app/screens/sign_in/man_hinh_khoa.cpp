#include "screens/sign_in/man_hinh_khoa.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "i18n/ngon_ngu.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nen_sang.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/vong_xoay.h"
#include "services/dang_nhap.h"
#include "screens/kit/theme.h"
#include "base/chay_nen.h"

namespace {
QString css(const QColor& c) { return c.name(QColor::HexArgb); }
}  // namespace

namespace {

// A one-line label that cuts its text with an ellipsis at its width.
class ChuCat : public QLabel {
 public:
  ChuCat(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
    setMinimumWidth(10);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QLabel::setText(full_);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
  }

 private:
  QString full_;
};

// The error line under the password: as high as the longest message it may show, in the
// language in force, whether one shows or not (its room is kept while it is hidden), so that a
// message coming or going moves nothing on the card.
class DongLoi : public QLabel {
 public:
  using QLabel::QLabel;
  int heightForWidth(int w) const override { return std::max(QLabel::heightForWidth(w), cao(w)); }
  // Its room at the card's inner width (the card is 420 wide, 28 inside at each side), kept as
  // its least height: a hidden label is laid out by that, not by its height for its width.
  void datCho() {
    const int h = cao(kRong);
    if (minimumHeight() != h) setMinimumHeight(h);
  }
  static constexpr int kRong = 420 - 2 * 28;

 private:
  int cao(int w) const {
    // Measured in its own font (from its style sheet) also before it was first shown.
    const_cast<DongLoi*>(this)->ensurePolished();
    const LoiApi cho = dang_nhap::loiChoDoi(999);
    const QStringList ds{text(), NgonNgu::dich("Wrong password."),
                         NgonNgu::dich("This device cannot check the password — use \"Sign in as another user\"."),
                         NgonNgu::dich(cho.thongBao() + QLatin1Char(' ') + cho.goiY().value_or(QString()))};
    int h = 0;
    for (const QString& t : ds)
      h = std::max(h, fontMetrics().boundingRect(QRect(0, 0, w, 100000), int(Qt::AlignCenter | Qt::TextWordWrap), t).height());
    return h;
  }
};

// The staff box: the name-plate gradient with the glass border.
class ONhanVien : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    TrangTri t;
    t.dai = PosMau::nenTen();
    t.bo = 12;
    t.vien = PosMau::vienKinh();
    t.ve(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }
};

}  // namespace

ManHinhKhoa::ManHinhKhoa(QString nhanVien, QString quan, KiemMatKhau kiemMatKhau, CoMatKhau coMatKhau,
                         ChanSai& chanSai, QWidget* parent, QDateTime khoaLuc)
    : QWidget(parent),
      kiemMatKhau_(std::move(kiemMatKhau)),
      coMatKhau_(std::move(coMatKhau)),
      chanSai_(chanSai),
      khoaLuc_(std::move(khoaLuc)) {
  setObjectName("ManHinhKhoa");
  setAutoFillBackground(false);
  auto* page = new QWidget();
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->addStretch();
  auto* content = new QWidget();
  content->setObjectName("theKhoa");
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(28, 30, 28, 22);
  col->setSpacing(0);

  // The lock in a circle of the accent colour (the blue gradient unless the palette is flat).
  auto* lock = new QLabel(content);
  lock->setFixedSize(68, 68);
  lock->setAlignment(Qt::AlignCenter);
  lock->setPixmap(bieu_tuong::anh(bieu_tuong::Ma::khoa, Qt::white, 34, std::max<qreal>(devicePixelRatioF(), 1)));
  lock->setStyleSheet(
      QStringLiteral("border-radius: 34px; background: %1;")
          .arg(PosMau::daiNut() ? PosMau::daiNut()->css() : css(PosMau::accent())));
  col->addWidget(lock, 0, Qt::AlignHCenter);
  col->addSpacing(14);
  auto* title = new QLabel(NgonNgu::dich("Till locked"), content);
  title->setStyleSheet(QStringLiteral("color: %1; font-size: 22pt; font-weight: 800;").arg(css(PosMau::chu())));
  title->setAlignment(Qt::AlignCenter);
  col->addWidget(title);
  col->addSpacing(4);
  const QString gio = khoaLuc_.toString(QStringLiteral("HH:mm"));
  auto* at = new QLabel(ngon_ngu::tr("Locked at {0}", {gio}), content);
  at->setObjectName("khoaLuc");
  at->setAlignment(Qt::AlignCenter);
  at->setStyleSheet(QStringLiteral("color: %1; font-size: 13pt;").arg(css(PosMau::chu38())));
  col->addWidget(at);
  col->addSpacing(18);

  auto* staff = new ONhanVien(content);
  staff->setObjectName("oNhanVien");
  auto* sr = new QHBoxLayout(staff);
  sr->setContentsMargins(14, 10, 14, 10);
  sr->setSpacing(12);
  sr->addWidget(bieu_tuong::nhan(bieu_tuong::Ma::theTen, PosMau::chuTen(), 22, staff));
  auto* sc = new QVBoxLayout();
  sc->setSpacing(2);
  auto* ten = new ChuCat(nhanVien, staff);
  ten->setObjectName("nhanVien");
  ten->setStyleSheet(QStringLiteral("color: %1; font-size: 17pt; font-weight: bold;").arg(css(PosMau::chu())));
  auto* q = new ChuCat(quan, staff);
  q->setObjectName("quan");
  q->setStyleSheet(QStringLiteral("color: %1; font-size: 12.5pt;").arg(css(PosMau::chu54())));
  sc->addWidget(ten);
  sc->addWidget(q);
  sr->addLayout(sc, 1);
  col->addWidget(staff);
  col->addSpacing(16);

  auto* label = new QLabel(NgonNgu::dich("Password"), content);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(css(PosMau::chu70())));
  col->addWidget(label);
  col->addSpacing(6);
  matKhau_ = new QLineEdit(content);
  matKhau_->setObjectName("matKhau");
  matKhau_->setEchoMode(QLineEdit::Password);
  matKhau_->setStyleSheet(
      QStringLiteral("QLineEdit { color: %1; font-size: 17pt; background: %2; border: 1px solid %3; border-radius: 12px; padding: 6px; } QLineEdit:focus { border: 2px solid %4; }")
          .arg(css(PosMau::chu()), css(PosMau::oNhap()), css(PosMau::vienO()), css(PosMau::vienRe())));
  matKhau_->addAction(bieu_tuong::icon(bieu_tuong::Ma::chiaKhoa, PosMau::iconTim(), 20), QLineEdit::LeadingPosition);
  nutMat_ = matKhau_->addAction(bieu_tuong::icon(bieu_tuong::Ma::mat, PosMau::iconTim(), 20), QLineEdit::TrailingPosition);
  nutMat_->setObjectName("nutMat");
  nutMat_->setToolTip(NgonNgu::dich("Show password"));
  connect(nutMat_, &QAction::triggered, this, [this] {
    anMatKhau_ = !anMatKhau_;
    matKhau_->setEchoMode(anMatKhau_ ? QLineEdit::Password : QLineEdit::Normal);
    nutMat_->setIcon(
        bieu_tuong::icon(anMatKhau_ ? bieu_tuong::Ma::mat : bieu_tuong::Ma::matGach, PosMau::iconTim(), 20));
    nutMat_->setToolTip(NgonNgu::dich(anMatKhau_ ? "Show password" : "Hide password"));
  });
  col->addWidget(matKhau_);
  loiLabel_ = new DongLoi(content);
  loiLabel_->setObjectName("loi");
  loiLabel_->setAlignment(Qt::AlignCenter);
  loiLabel_->setWordWrap(true);
  loiLabel_->setStyleSheet(
      QStringLiteral("color: %1; font-size: 13.5pt; font-weight: 600;").arg(css(PosMau::chuLoi())));
  {
    QSizePolicy giu = loiLabel_->sizePolicy();
    giu.setRetainSizeWhenHidden(true);
    loiLabel_->setSizePolicy(giu);
  }
  static_cast<DongLoi*>(loiLabel_)->datCho();
  loiLabel_->hide();
  loiCach_ = new QSpacerItem(0, 10, QSizePolicy::Minimum, QSizePolicy::Fixed);
  col->addItem(loiCach_);
  col->addWidget(loiLabel_);
  col->addSpacing(16);

  // The unlock button: an open lock and "Unlock", or a spinner while a check runs.
  auto* inside = new QWidget();
  auto* il = new QHBoxLayout(inside);
  il->setContentsMargins(0, 0, 0, 0);
  il->setSpacing(8);
  il->addStretch();
  iconMoKhoa_ = bieu_tuong::nhan(bieu_tuong::Ma::moKhoa, Qt::white, 20, inside);
  il->addWidget(iconMoKhoa_);
  chuMoKhoa_ = new QLabel(NgonNgu::dich("Unlock"), inside);
  chuMoKhoa_->setObjectName("chuMoKhoa");
  chuMoKhoa_->setStyleSheet("color: white; font-size: 16pt; font-weight: bold;");
  il->addWidget(chuMoKhoa_);
  xoay_ = new VongXoay(Qt::white, 22, inside);
  xoay_->hide();
  il->addWidget(xoay_);
  il->addStretch();
  NutBam::MoTa mt;
  mt.onTap = [this] { app::chayNen(moKhoa()); };
  mt.nenVe = [] {
    nen_sang::TuyChonODai tc;
    tc.dam = true;
    return nen_sang::oDaiMau(PosMau::accent(), 7, tc);
  };
  mt.bo = 7;
  nutMoKhoa_ = new NutBam(inside, mt, content);
  nutMoKhoa_->setObjectName("nutMoKhoa");
  nutMoKhoa_->setFixedHeight(50);
  col->addWidget(nutMoKhoa_);
  col->addSpacing(10);
  auto* khac = new QPushButton(NgonNgu::dich("Sign in as another user"), content);
  khac->setObjectName("nutKhacNguoi");
  khac->setFlat(true);
  khac->setIcon(bieu_tuong::icon(bieu_tuong::Ma::doiNguoi, PosMau::chu54(), 18));
  khac->setIconSize(QSize(18, 18));
  khac->setCursor(Qt::PointingHandCursor);
  khac->setStyleSheet(QStringLiteral("color: %1; font-size: 13.5pt; border: none;").arg(css(PosMau::chu54())));
  col->addWidget(khac, 0, Qt::AlignHCenter);

  // The card keeps room around it for its shadow (6 down, blur 20), so the shadow falls off
  // inside the widget and the rounded corners show the page.
  const QMargins roomForShadow(12, 6, 12, 18);
  auto* card = nen_sang::theKinh(content, [] { return PosMau::panel(); }, 22, roomForShadow);
  card->setFixedWidth(420 + roomForShadow.left() + roomForShadow.right());
  outer->addWidget(card, 0, Qt::AlignHCenter);
  outer->addStretch();
  auto* scroll = new QScrollArea();
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);  // no Tab stop of its own: Tab walks the lock's controls only
  scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
  scroll->setWidget(page);
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->addWidget(new NenSang(scroll, this));

  connect(matKhau_, &QLineEdit::returnPressed, this, [this] { app::chayNen(moKhoa()); });
  connect(khac, &QPushButton::clicked, this, [this] {
    if (daXong_) return;
    daXong_ = true;
    emit xong(true);
  });
  QTimer::singleShot(0, matKhau_, [e = matKhau_] { e->setFocus(); });
  connect(&NgonNgu::chung(), &NgonNgu::maDoi, this, [this] { datLoi(loi_); });
  // A control behind the lock given the focus (a click cannot reach one, a timer of the screen
  // can) hands it back at once.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && isVisible() && !daXong_ && sauKhoa(now)) layLaiPhim();
  });
}

bool ManHinhKhoa::sauKhoa(const QWidget* w) const {
  if (w == this || isAncestorOf(w) || w->window() != window()) return false;
  return !mo_nhanh::LopHop::cua(const_cast<QWidget*>(w));
}

void ManHinhKhoa::layLaiPhim() {
  if (matKhau_->isEnabled()) matKhau_->setFocus(Qt::OtherFocusReason);
  else setFocus(Qt::OtherFocusReason);
}

bool ManHinhKhoa::focusNextPrevChild(bool next) {
  // Tab walks the lock's own controls in the window's focus order, round and round.
  QList<QWidget*> ds;
  for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
    if (isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) ds << w;
  if (ds.isEmpty()) return true;
  const qsizetype i = ds.indexOf(QApplication::focusWidget());
  const qsizetype n = ds.size();
  const qsizetype j = i < 0 ? (next ? 0 : n - 1) : (i + (next ? 1 : n - 1)) % n;
  ds[j]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void ManHinhKhoa::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (!dangLoc_) {
    qApp->installEventFilter(this);
    dangLoc_ = true;
  }
  if (QWidget* f = QApplication::focusWidget(); f && sauKhoa(f)) layLaiPhim();
}

void ManHinhKhoa::hideEvent(QHideEvent* e) {
  if (dangLoc_) {
    qApp->removeEventFilter(this);
    dangLoc_ = false;
  }
  QWidget::hideEvent(e);
}

bool ManHinhKhoa::eventFilter(QObject* o, QEvent* e) {
  const QEvent::Type t = e->type();
  if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride) return false;
  if (daXong_ || !o->isWidgetType()) return false;
  // A key meant for a control behind the lock goes nowhere.
  return sauKhoa(static_cast<QWidget*>(o));
}

void ManHinhKhoa::keyPressEvent(QKeyEvent* e) {
  // The back action is refused, and no key the lock's controls leave goes on to the screen
  // under it.
  e->accept();
}

void ManHinhKhoa::keyReleaseEvent(QKeyEvent* e) { e->accept(); }

void ManHinhKhoa::datLoi(const QString& loi) {
  loi_ = loi;
  // The system's own texts, in the language in force (redrawn on a switch).
  loiLabel_->setText(NgonNgu::dich(loi));
  loiLabel_->setVisible(!loi.isEmpty());
  static_cast<DongLoi*>(loiLabel_)->datCho();  // its room follows the language's longest message
}

void ManHinhKhoa::datDangXuLy(bool on) {
  dangXuLy_ = on;
  matKhau_->setEnabled(!on);
  nutMoKhoa_->setEnabled(!on);
  iconMoKhoa_->setVisible(!on);
  chuMoKhoa_->setVisible(!on);
  xoay_->setVisible(on);
}

QCoro::Task<> ManHinhKhoa::moKhoa() {
  if (dangXuLy_ || daXong_) co_return;
  const QString pw = matKhau_->text();
  if (pw.isEmpty()) {
    matKhau_->setFocus();
    co_return;
  }
  QPointer<ManHinhKhoa> self(this);
  datDangXuLy(true);
  datLoi(QString());
  auto check = dang_nhap::moKhoa(chanSai_, kiemMatKhau_, coMatKhau_, pw);
  const std::optional<QString> loi = co_await check;
  if (!self) co_return;
  if (!loi) {
    if (daXong_) co_return;
    daXong_ = true;
    emit xong(false);
    co_return;
  }
  datDangXuLy(false);
  matKhau_->clear();
  datLoi(*loi);
  matKhau_->setFocus();
}
