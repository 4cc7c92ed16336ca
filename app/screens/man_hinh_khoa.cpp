/*
 * Shows the locked till as a card and reports how the user leaves it through xong: false after a
 * correct password, true when another user wants to sign in. The constructor builds the card, and
 * both the Unlock button and Enter start moKhoa(), a coroutine that waits for the password check
 * without blocking the window. While a check runs, dangXuLy_ stops a second one; once the screen
 * is finished, daXong_ stops xong from being emitted again. Wrong tries are counted in the ChanSai
 * handed in, which the widget holds only by reference.
 */
#include "screens/man_hinh_khoa.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "i18n/ngon_ngu.h"
#include "main.h"
#include "services/chan_sai.h"
#include "theme.h"

namespace {
// Written as #AARRGGBB, so a translucent colour keeps its alpha in a style sheet: black at alpha
// 128 becomes #80000000.
QString css(const QColor& c) { return c.name(QColor::HexArgb); }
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
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  // This stretch and the one added after the card share the spare height, which keeps the card in
  // the middle.
  outer->addStretch();
  auto* card = new QFrame(this);
  card->setObjectName("theKhoa");
  card->setFixedWidth(420);
  card->setStyleSheet(QStringLiteral("#theKhoa { background: %1; border: 1px solid %2; border-radius: 22px; }")
                          .arg(css(PosMau::panel()), css(PosMau::vienKinh())));
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(28, 30, 28, 22);
  auto* lock = new QLabel(QStringLiteral("🔒"), card);
  lock->setFixedSize(68, 68);
  lock->setAlignment(Qt::AlignCenter);
  lock->setStyleSheet(
      QStringLiteral("border-radius: 34px; color: white; font-size: 26pt; background: %1;")
          .arg(PosMau::laPhang() ? css(PosMau::accent())
                                 : QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #4D8BFF, stop:0.45 #2F6BFF, stop:1 #1E4FC4)")));
  col->addWidget(lock, 0, Qt::AlignHCenter);
  col->addSpacing(14);
  auto* title = new QLabel(NgonNgu::dich("Till locked"), card);
  title->setStyleSheet(QStringLiteral("color: %1; font-size: 22pt; font-weight: 800;").arg(css(PosMau::chu())));
  title->setAlignment(Qt::AlignCenter);
  col->addWidget(title);
  col->addSpacing(4);
  const QString gio = khoaLuc_.toString(QStringLiteral("HH:mm"));
  auto* at = new QLabel(ngon_ngu::tr("Locked at {0}", {gio}), card);
  at->setObjectName("khoaLuc");
  at->setAlignment(Qt::AlignCenter);
  at->setStyleSheet(QStringLiteral("color: %1; font-size: 13pt;").arg(css(PosMau::chu38())));
  col->addWidget(at);
  col->addSpacing(18);
  auto* staff = new QFrame(card);
  staff->setObjectName("oNhanVien");
  staff->setStyleSheet(QStringLiteral("#oNhanVien { border: 1px solid %1; border-radius: 12px; }").arg(css(PosMau::vienKinh())));
  auto* sc = new QVBoxLayout(staff);
  sc->setContentsMargins(14, 10, 14, 10);
  auto* ten = new QLabel(nhanVien, staff);
  ten->setObjectName("nhanVien");
  ten->setStyleSheet(QStringLiteral("color: %1; font-size: 17pt; font-weight: bold;").arg(css(PosMau::chu())));
  auto* q = new QLabel(quan, staff);
  q->setObjectName("quan");
  q->setStyleSheet(QStringLiteral("color: %1; font-size: 12.5pt;").arg(css(PosMau::chu54())));
  sc->addWidget(ten);
  sc->addWidget(q);
  col->addWidget(staff);
  col->addSpacing(16);
  auto* label = new QLabel(NgonNgu::dich("Password"), card);
  col->addWidget(label);
  auto* row = new QHBoxLayout();
  matKhau_ = new QLineEdit(card);
  matKhau_->setObjectName("matKhau");
  matKhau_->setEchoMode(QLineEdit::Password);
  nutMat_ = new QPushButton(QStringLiteral("👁"), card);
  nutMat_->setObjectName("nutMat");
  nutMat_->setFlat(true);
  nutMat_->setToolTip(NgonNgu::dich("Show password"));
  // The flag flips first, then echo mode, icon and tooltip are all derived from it, so the three
  // cannot disagree.
  connect(nutMat_, &QPushButton::clicked, this, [this] {
    anMatKhau_ = !anMatKhau_;
    matKhau_->setEchoMode(anMatKhau_ ? QLineEdit::Password : QLineEdit::Normal);
    nutMat_->setText(anMatKhau_ ? QStringLiteral("👁") : QStringLiteral("🙈"));
    nutMat_->setToolTip(NgonNgu::dich(anMatKhau_ ? "Show password" : "Hide password"));
  });
  row->addWidget(matKhau_, 1);
  row->addWidget(nutMat_);
  col->addLayout(row);
  loiLabel_ = new QLabel(card);
  loiLabel_->setObjectName("loi");
  loiLabel_->setAlignment(Qt::AlignCenter);
  loiLabel_->setWordWrap(true);
  loiLabel_->setStyleSheet(QStringLiteral("color: %1; font-size: 13.5pt; font-weight: 600;").arg(css(PosMau::chuLoi())));
  loiLabel_->hide();
  col->addSpacing(10);
  col->addWidget(loiLabel_);
  col->addSpacing(16);
  nutMoKhoa_ = new QPushButton(NgonNgu::dich("Unlock"), card);
  nutMoKhoa_->setObjectName("nutMoKhoa");
  nutMoKhoa_->setFixedHeight(50);
  nutMoKhoa_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-size: 16pt; font-weight: bold; border: none; border-radius: 7px; }")
                                .arg(css(PosMau::accent())));
  col->addWidget(nutMoKhoa_);
  col->addSpacing(10);
  auto* khac = new QPushButton(NgonNgu::dich("Sign in as another user"), card);
  khac->setObjectName("nutKhacNguoi");
  khac->setFlat(true);
  khac->setStyleSheet(QStringLiteral("color: %1; font-size: 13.5pt; border: none;").arg(css(PosMau::chu54())));
  col->addWidget(khac, 0, Qt::AlignHCenter);
  outer->addWidget(card, 0, Qt::AlignHCenter);
  outer->addStretch();

  connect(nutMoKhoa_, &QPushButton::clicked, this, [this] { app::chayNen(moKhoa()); });
  connect(matKhau_, &QLineEdit::returnPressed, this, [this] { app::chayNen(moKhoa()); });
  // This button stays enabled during a password check, so it can finish the screen while moKhoa()
  // is still waiting.
  connect(khac, &QPushButton::clicked, this, [this] {
    if (daXong_) return;
    daXong_ = true;
    emit xong(true);
  });
  // Focus is asked for once control is back in the event loop, after the constructor's caller has
  // had its turn. With the field as context object, the call is dropped if the field is destroyed
  // first.
  QTimer::singleShot(0, matKhau_, [e = matKhau_] { e->setFocus(); });
}

void ManHinhKhoa::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), PosMau::bg());
  // The glow reaches 0.6 of the longer side: at 1280 x 800 its radius is 768, fading from 18%
  // accent to nothing.
  QRadialGradient glow(rect().center(), std::max(width(), height()) * 0.6);
  QColor a = PosMau::accent();
  a.setAlphaF(0.18);
  glow.setColorAt(0, a);
  glow.setColorAt(1, Qt::transparent);
  p.fillRect(rect(), glow);
}

void ManHinhKhoa::keyPressEvent(QKeyEvent* e) {
  // The back action is refused.
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
    e->accept();
    return;
  }
  QWidget::keyPressEvent(e);
}

// An empty text hides the label, which is how moKhoa() clears the last error before a new check.
void ManHinhKhoa::datLoi(const QString& loi) {
  loi_ = loi;
  loiLabel_->setText(loi);
  loiLabel_->setVisible(!loi.isEmpty());
}

void ManHinhKhoa::datDangXuLy(bool on) {
  dangXuLy_ = on;
  matKhau_->setEnabled(!on);
  nutMoKhoa_->setEnabled(!on);
  nutMoKhoa_->setText(on ? QStringLiteral("…") : NgonNgu::dich("Unlock"));
}

QCoro::Task<> ManHinhKhoa::moKhoa() {
  if (dangXuLy_ || daXong_) co_return;
  const QString pw = matKhau_->text();
  if (pw.isEmpty()) {
    matKhau_->setFocus();
    co_return;
  }
  ChanSai& chan = chanSai_;
  // During the wait after wrong passwords the entry is dropped without being checked, and it does
  // not count as another wrong try.
  if (chan.conCho() > 0) {
    datLoi(NgonNgu::dich("Too many wrong passwords.") + " " +
           ngon_ngu::tr("Wait {0} seconds, then try again.", {chan.giayConCho()}));
    matKhau_->clear();
    matKhau_->setFocus();
    co_return;
  }
  QPointer<ManHinhKhoa> self(this);
  // Both callables are copied into the coroutine, because the widget and its members may be
  // destroyed during a wait while the callable is still running. For the same reason self is
  // tested after each co_await before a member is touched.
  const KiemMatKhau kiem = kiemMatKhau_;
  const CoMatKhau co = coMatKhau_;
  datDangXuLy(true);
  datLoi(QString());
  auto check = kiem(pw);
  const bool ok = co_await check;
  if (!self) co_return;
  if (ok) {
    chan.dung();
    // The other-user button may have finished the screen during the wait; without this test xong
    // would be emitted a second time.
    if (daXong_) co_return;
    daXong_ = true;
    emit xong(false);
    co_return;
  }
  // Counted before the second wait, so the try is recorded even if the screen goes away while co()
  // runs.
  chan.sai();
  auto has = co();
  const bool stored = co_await has;
  if (!self) co_return;
  // The field must be enabled again before setFocus() below, since a disabled widget cannot take
  // the focus.
  datDangXuLy(false);
  matKhau_->clear();
  datLoi(stored ? NgonNgu::dich("Wrong password.")
                : NgonNgu::dich("This device cannot check the password — use \"Sign in as another user\"."));
  matKhau_->setFocus();
}
