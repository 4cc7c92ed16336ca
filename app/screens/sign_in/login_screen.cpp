/*
 * Shows the sign-in page and runs what can be started from it: signing in, switching the language,
 * changing the server address and installing an update. The constructor builds the widgets once;
 * the state lives in a few fields (dangXuLy_, loi_, hetPhien_, banMoi_, tienDo_, choBam_), and the
 * functions that draw from them can be repeated, as dichLai does on a language switch. Longer work
 * runs as coroutines which hold a QPointer to the screen and look at it after a wait, since the
 * screen may be gone by then. The sign-in steps themselves belong to quyTrinh_, which reaches the
 * screen through cong().
 */
#include "screens/sign_in/login_screen.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QDialog>
#include <QGraphicsDropShadowEffect>
#include <QFontInfo>
#include <QFontMetricsF>
#include <cmath>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>
#include <optional>

#include "build_settings.h"
#include "api/config.h"
#include "db/csdl_hong.h"
#include "i18n/ngon_ngu.h"
#include "main.h"
#include "base/notifier.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/sign_in/chon_cua_hang.h"
#include "screens/sign_in/hinh_kinh_login.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/theme.h"
#include "screens/kit/vong_xoay.h"
#include "services/session.h"
#include "services/tai_nguyen.h"
#include "services/toan_cuc.h"
#include "base/chay_nen.h"

namespace {

// The chain domain of the server label: the chain address without the chain code.
QString tenMienChuoi() {
  // Asks for the address of a made-up chain and cuts the code off again: the host "abc.x.y" gives
  // ".x.y". A host that does not start with the code is taken whole, with a dot before it.
  const QString host = QUrl(Config::tuMaChuoi(QStringLiteral("abc"))).host();
  return host.startsWith(QLatin1String("abc")) ? host.mid(3) : QStringLiteral(".") + host;
}

// A wrapped label whose least height is what its text needs at its width, asked afresh each
// time (a scroll area lays its page out by size hints, which a wrapped text underestimates,
// and a height kept from an earlier, longer text would leave an empty line).
class ChuXuong : public QLabel {
 public:
  using QLabel::QLabel;
  QSize minimumSizeHint() const override {
    QSize s = QLabel::minimumSizeHint();
    // An empty text asks for no height at all, and before the first layout, when the width is
    // still 0, the label's usual hint stands.
    if (wordWrap() && width() > 0) s.setHeight(text().isEmpty() ? 0 : heightForWidth(width()));
    return s;
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    // updateGeometry makes the layout ask minimumSizeHint again. Only a new width can change the
    // number of lines, so a change of height alone is not reported.
    if (e->oldSize().width() != width()) updateGeometry();
  }
};

// Colours of the sign-in page's fixed look, for its style sheets.
QString mau(const QColor& c) { return PosMau::css(c); }

// The blue button: the sign-in button and the chosen language.
QString nutXanh() {
  // Callers append rules of their own to this text. Of two rules with the same selector the later
  // one wins, so the update button's radius of 12px replaces the 14px given here.
  return QStringLiteral("QPushButton { color: %1; font-weight: bold; border: none; border-radius: 14px; background: %2; }"
                        "QPushButton:disabled { background: %3; }")
      .arg(mau(MauDangNhap::trang()), MauDangNhap::daiNut().css(), mau(MauDangNhap::nutTat()));
}

// A fixed gap at the end of l, whose height datCoGon sets.
QSpacerItem* khoangDangNhap(QBoxLayout* l) {
  auto* g = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  l->addItem(g);
  return g;
}

}  // namespace

LoginScreen::LoginScreen(Session& session, PosApi& api, PrefStore& prefs, TuCapNhat* capNhat, ChanSai& chanSai,
                         QWidget* parent, Clock clock, std::function<void()> dong)
    : QWidget(parent),
      session_(session),
      prefs_(prefs),
      capNhat_(capNhat),
      dong_(std::move(dong)),
      quyTrinh_(session, api, chanSai, cong(), std::move(clock)) {
  // cong() has already run in the initializer list, before any child widget existed. That works
  // because it only packs callbacks around a pointer to this screen and reads none of its fields;
  // keep it so.
  setObjectName("LoginScreen");
  nen_.load(tai_nguyen::thuMuc() + "/glass/hero-v2.webp");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);

  // Top right: language choice and the close button.
  outer->addLayout(taoThanhTren());

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
  auto* page = new QWidget();
  auto* col = new QVBoxLayout(page);
  col->setContentsMargins(18, 18, 18, 40);
  col->setAlignment(Qt::AlignHCenter);
  outer->addWidget(scroll, 1);
  scroll->setWidget(page);

  // Created ahead of the card, because taoThe and taoCacO take their labels out of this array and
  // move them under the card with setParent.
  for (auto*& l : labels_) l = new QLabel(page);
  col_ = col;
  labels_[0]->setStyleSheet(QStringLiteral("color: %1;").arg(mau(MauDangNhap::chu())));
  labels_[0]->setAlignment(Qt::AlignCenter);
  col->addWidget(labels_[0]);
  gaps_[0] = khoangDangNhap(col);
  tieuDe_ = new QLabel(QStringLiteral("Vantiro POS"), page);
  tieuDe_->setObjectName("tieuDe");
  tieuDe_->setStyleSheet(QStringLiteral("color: %1;").arg(mau(MauDangNhap::tieuDe())));
  tieuDe_->setAlignment(Qt::AlignCenter);
  col->addWidget(tieuDe_);
  gaps_[1] = khoangDangNhap(col);

  // taoThe sets cc_, so cc_ can be read only after this call. The functions below append to that
  // layout one after the other: the order of the calls is the order on the card from top to
  // bottom.
  QWidget* card = taoThe(page);
  QBoxLayout* cc = cc_;
  // Must be read before taoOPhien, which shows or hides its box by it. The screen keeps its own
  // copy and drops it when a sign-in gets under way.
  hetPhien_ = session_.viSaoHetPhien();
  taoOPhien(card, cc);
  taoCacO(card, cc);
  taoOLoi(card, cc);
  taoOCapNhat(card, cc);
  taoNutDangNhap(card, cc);
  // In a row of its own between stretches: the page's layout then asks the card's height at the
  // card's width, not at the page's (where its wrapped texts would have fewer lines and be cut).
  auto* hangThe = new QHBoxLayout();
  hangThe->addStretch(1);
  hangThe->addWidget(card);
  hangThe->addStretch(1);
  col->addLayout(hangThe);
  gaps_[3] = khoangDangNhap(col);
  labels_[6]->setStyleSheet(
      QStringLiteral("font-size: 13.5pt; font-weight: 600; color: %1; background: %2; border: 1px solid %3; border-radius: 12px; padding: 4px 14px;")
          .arg(mau(MauDangNhap::chu()), mau(MauDangNhap::kinhNhe()), mau(MauDangNhap::trang())));
  auto* bongPill = new QGraphicsDropShadowEffect(labels_[6]);
  bongPill->setColor(MauDangNhap::bongPill());
  bongPill->setOffset(0, 4);
  bongPill->setBlurRadius(14);
  labels_[6]->setGraphicsEffect(bongPill);
  col->addWidget(labels_[6], 0, Qt::AlignHCenter);
  col->addStretch();
  labels_[7]->hide();

  // Needs both layouts, the title and all four gaps, so it cannot come before the last
  // khoangDangNhap. It also gives coGon_ the value that resizeEvent compares with.
  datCoGon(false);
  connect(&NgonNgu::chung(), &NgonNgu::maDoi, this, [this] { dichLai(); });
  dichLai();
  veMayChu();
  capNhatNut();
  // Put off until the constructor and its caller are done, since focus and the update question
  // concern a finished screen.
  QTimer::singleShot(0, this, [p = QPointer<LoginScreen>(this)] {
    if (!p) return;
    // The password, unless there is no user name to go with it yet.
    (p->user_->text().trimmed().isEmpty() ? p->user_ : p->matKhau_)->setFocus();
    app::chayNen(p->hoiBanMoi());
  });
}

// The top right: the language choice and the close button.
QHBoxLayout* LoginScreen::taoThanhTren() {
  auto* top = new QHBoxLayout();
  top->setContentsMargins(14, 14, 14, 0);
  top->addStretch();
  auto* pill = new QFrame(this);
  pill->setObjectName("chonNgonNgu");
  pill->setStyleSheet(QStringLiteral("#chonNgonNgu { background: %1; border: 1px solid %2; border-radius: 16px; }")
                          .arg(mau(MauDangNhap::kinhNhe()), mau(MauDangNhap::trang())));
  auto* pl = new QHBoxLayout(pill);
  pl->setContentsMargins(3, 3, 3, 3);
  for (const char* code : {"vi", "en"}) {
    auto* b = new QPushButton(QString::fromLatin1(code).toUpper(), pill);
    b->setObjectName(QStringLiteral("lang_") + code);
    // The button carries its language code, so that the click and capNhatNut can both tell which
    // language it stands for.
    b->setProperty("ma", QString::fromLatin1(code));
    QFont f = b->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    b->setFont(f);
    connect(b, &QPushButton::clicked, this, [this, b] {
      const QString ma = b->property("ma").toString();
      // The language in force is not stored a second time.
      if (ma == NgonNgu::ma()) return;
      // The lambda captures nothing and gets all it needs as parameters. Those live in the
      // coroutine's frame, whereas captures would go with the temporary lambda at the first wait.
      // prefs comes by reference and so has to outlive the task.
      app::chayNen([](QPointer<LoginScreen> self, QString code, PrefStore& prefs) -> QCoro::Task<> {
        auto job = NgonNgu::doi(std::move(code), prefs);
        const std::optional<PrefError> loi = co_await job;
        if (!self || !loi) co_return;
        // Not stored: the choice holds for this run only, and the cashier is told so.
        const std::optional<bool> hetCho = csdl_hong::loiDia(*loi);
        self->datLoi(LoiApi(
            "LANGUAGE_NOT_SAVED", ngon_ngu::goc("The language was not saved."),
            !hetCho ? ngon_ngu::goc("It holds until the program closes: the next start shows the one saved before.")
            : *hetCho
                ? ngon_ngu::goc("The disk of this terminal is full. The language holds until the program closes: the next start shows the one saved before.")
                : ngon_ngu::goc("The data folder of this terminal cannot be written. The language holds until the program closes: the next start shows the one saved before.")));
      }(QPointer<LoginScreen>(this), ma, prefs_));
    });
    pl->addWidget(b);
    ngonNgu_ << b;
  }
  top->addWidget(pill);
  top->addSpacing(8);
  nutDong_ = new QPushButton(this);
  nutDong_->setObjectName("nutDong");
  nutDong_->setFlat(true);
  nutDong_->setIcon(bieu_tuong::icon(bieu_tuong::Ma::dong, MauDangNhap::nhan(), 24));
  nutDong_->setIconSize(QSize(24, 24));
  nutDong_->setStyleSheet("border: none;");
  connect(nutDong_, &QPushButton::clicked, this, [this] {
    // A caller that passed a function decides what closing means; without one the whole
    // application quits.
    if (dong_) dong_();
    else app::chayNen(app::dongApp());
  });
  top->addWidget(nutDong_);
  return top;
}

// The glass card with its head (logo and the two title lines); its layout is cc_.
QWidget* LoginScreen::taoThe(QWidget* page) {
  auto* card = new HinhKinhLogin(page);
  theKinh_ = card;
  // The glass itself is 520 wide, and the widget needs kLe more on each side for the shadow: 520 +
  // 2 * 26 = 572. resizeEvent follows the same sum.
  card->setFixedWidth(520 + 2 * HinhKinhLogin::kLe);
  card->setStyleSheet(
      QStringLiteral("#theDangNhap QLineEdit { background: %1; border: 1px solid %2; border-radius: 12px; color: %3; padding: 8px 12px; }"
                     "#theDangNhap QLineEdit:focus { border: 1.6px solid %4; }")
          .arg(mau(MauDangNhap::kinhO()), mau(MauDangNhap::trang()), mau(MauDangNhap::chu()), mau(MauDangNhap::vienFocus())));
  auto* cc = new QVBoxLayout(card);
  cc_ = cc;
  auto* head = new QHBoxLayout();
  auto* v = new QLabel(QStringLiteral("V"), card);
  v->setFixedSize(48, 48);
  v->setAlignment(Qt::AlignCenter);
  v->setStyleSheet(
      QStringLiteral("color: %1; font-size: 22pt; font-weight: 800; border-radius: 15px; background: %2;")
          .arg(mau(MauDangNhap::trang()), MauDangNhap::daiLogo().css()));
  head->addWidget(v);
  auto* hc = new QVBoxLayout();
  labels_[1]->setParent(card);
  labels_[1]->setStyleSheet(QStringLiteral("font-size: 22pt; font-weight: 800; color: %1;").arg(mau(MauDangNhap::chu())));
  labels_[2]->setParent(card);
  labels_[2]->setStyleSheet(QStringLiteral("font-size: 13pt; color: %1;").arg(mau(MauDangNhap::nhan())));
  hc->addWidget(labels_[1]);
  hc->addWidget(labels_[2]);
  head->addLayout(hc, 1);
  cc->addLayout(head);
  gaps_[2] = khoangDangNhap(cc);
  return card;
}

// Why the screen came back: the box over the fields, shown when the last session ended under it.
void LoginScreen::taoOPhien(QWidget* card, QBoxLayout* cc) {
  // The box and the gap below it come and go together.
  oPhien_ = new QFrame(card);
  oPhien_->setObjectName("oPhien");
  auto* ngoai = new QVBoxLayout(oPhien_);
  ngoai->setContentsMargins(0, 0, 0, 14);
  auto* hop = new QFrame(oPhien_);
  hop->setObjectName("hopPhien");
  hop->setStyleSheet(QStringLiteral("#hopPhien { background: %1; border: 1px solid %2; border-radius: 12px; }")
                         .arg(mau(MauDangNhap::nenPhien()), mau(MauDangNhap::vienPhien())));
  ngoai->addWidget(hop);
  auto* row = new QHBoxLayout(hop);
  row->setContentsMargins(12, 12, 12, 12);
  row->addWidget(bieu_tuong::nhan(bieu_tuong::Ma::doiNguoi, MauDangNhap::chuPhien(), 22, hop), 0, Qt::AlignTop);
  phienChu_ = new ChuXuong(hop);
  phienChu_->setObjectName("phienChu");
  phienChu_->setWordWrap(true);
  phienChu_->setStyleSheet(QStringLiteral("color: %1; font-size: 14pt; font-weight: bold;").arg(mau(MauDangNhap::chuPhien())));
  row->addWidget(phienChu_, 1);
  cc->addWidget(oPhien_);
  oPhien_->setVisible(hetPhien_.has_value());
}

// The sentence as shown, in the present language. Empty when no session ended before this screen,
// and again once a sign-in has got under way.
QString LoginScreen::viSaoHetPhien() const { return hetPhien_ ? phienChu_->text() : QString(); }

void LoginScreen::vePhien() {
  oPhien_->setVisible(hetPhien_.has_value());
  // Without a reason the old text may stay in the hidden box: viSaoHetPhien does not read it then.
  if (!hetPhien_) return;
  switch (*hetPhien_) {
    case Session::HetPhien::tuChoi:
      phienChu_->setText(NgonNgu::dich("Your session has ended; sign in again. The table's items are kept."));
      break;
    case Session::HetPhien::dangXuat:
      phienChu_->setText(NgonNgu::dich("You signed out; sign in to go on. The table's items are kept."));
      break;
    case Session::HetPhien::ketCa:
      phienChu_->setText(NgonNgu::dich("The session was closed; sign in to start a new one. The open tables are kept."));
      break;
  }
}

// The user, password and chain-code fields with their labels; Enter moves on, and signs in from
// the chain code.
void LoginScreen::taoCacO(QWidget* card, QBoxLayout* cc) {
  // Adds one field to the card: the label, the input below it and a gap. A widget passed as duoi
  // goes into the input's row at its right end, as the server button does beside the chain code.
  auto field = [&](QLabel* label, QLineEdit* edit, QWidget* duoi) {
    label->setParent(card);
    label->setStyleSheet(QStringLiteral("font-size: 12.5pt; font-weight: 600; color: %1;").arg(mau(MauDangNhap::nhan())));
    cc->addWidget(label);
    if (duoi) {
      auto* row = new QHBoxLayout();
      row->addWidget(edit, 1);
      row->addWidget(duoi);
      cc->addLayout(row);
    } else {
      cc->addWidget(edit);
    }
    cc->addSpacing(14);
  };
  const QColor iconMau = MauDangNhap::nhan();
  // The user name and the chain code start from what the session still holds, the password starts
  // empty. Whether a name is there decides where the constructor puts the focus.
  user_ = new QLineEdit(session_.tenDangNhap().value_or(QString()), card);
  user_->setObjectName("user");
  user_->addAction(bieu_tuong::icon(bieu_tuong::Ma::nguoi, iconMau, 20), QLineEdit::LeadingPosition);
  field(labels_[3], user_, nullptr);
  matKhau_ = new QLineEdit(card);
  matKhau_->setObjectName("matKhau");
  matKhau_->setEchoMode(QLineEdit::Password);
  matKhau_->addAction(bieu_tuong::icon(bieu_tuong::Ma::khoa, iconMau, 20), QLineEdit::LeadingPosition);
  // The eye at the right end of the field; the crossed eye while the password is shown.
  mat_ = matKhau_->addAction(bieu_tuong::icon(bieu_tuong::Ma::mat, iconMau, 20), QLineEdit::TrailingPosition);
  mat_->setObjectName("nutMat");
  // The flag is turned first, and both the echo mode and the icon are then taken from it, so the
  // three cannot drift apart.
  connect(mat_, &QAction::triggered, this, [this, iconMau] {
    hienMatKhau_ = !hienMatKhau_;
    matKhau_->setEchoMode(hienMatKhau_ ? QLineEdit::Normal : QLineEdit::Password);
    mat_->setIcon(bieu_tuong::icon(hienMatKhau_ ? bieu_tuong::Ma::matGach : bieu_tuong::Ma::mat, iconMau, 20));
  });
  field(labels_[4], matKhau_, nullptr);
  quan_ = new QLineEdit(session_.maChuoi().value_or(QString()), card);
  quan_->setObjectName("quan");
  quan_->addAction(bieu_tuong::icon(bieu_tuong::Ma::cuaHang, iconMau, 20), QLineEdit::LeadingPosition);
  mayChu_ = new QPushButton(card);
  mayChu_->setObjectName("mayChu");
  mayChu_->setFlat(true);
  mayChu_->setStyleSheet(QStringLiteral("color: %1; font-size: 13pt; border: none;").arg(mau(MauDangNhap::mayChu())));
  connect(mayChu_, &QPushButton::clicked, this, [this] { app::chayNen(doiMayChu()); });
  field(labels_[5], quan_, mayChu_);
  connect(user_, &QLineEdit::returnPressed, matKhau_, [this] { matKhau_->setFocus(); });
  connect(matKhau_, &QLineEdit::returnPressed, quan_, [this] { quan_->setFocus(); });
  // While a sign-in runs the button is disabled but this field is not, so Enter has to ask the
  // flag itself.
  connect(quan_, &QLineEdit::returnPressed, this, [this] {
    if (!dangXuLy_) app::chayNen(dangNhap());
  });
}

// The error box, hidden.
void LoginScreen::taoOLoi(QWidget* card, QBoxLayout* cc) {
  oLoi_ = new QFrame(card);
  oLoi_->setObjectName("oLoi");
  oLoi_->setStyleSheet(QStringLiteral("#oLoi { background: %1; border: 1px solid %2; border-radius: 12px; }")
                           .arg(mau(MauDangNhap::nenLoi()), mau(MauDangNhap::vienLoi())));
  auto* el = new QHBoxLayout(oLoi_);
  el->setContentsMargins(12, 12, 12, 12);
  // Left without a picture here; datLoi draws the icon that fits each error.
  loiIcon_ = new QLabel(oLoi_);
  el->addWidget(loiIcon_, 0, Qt::AlignTop);
  auto* ec = new QVBoxLayout();
  loiThongBao_ = new ChuXuong(oLoi_);
  loiThongBao_->setObjectName("loiThongBao");
  loiThongBao_->setStyleSheet(QStringLiteral("color: %1; font-size: 14pt; font-weight: bold;").arg(mau(MauDangNhap::chuLoi())));
  loiGoiY_ = new ChuXuong(oLoi_);
  loiGoiY_->setObjectName("loiGoiY");
  loiGoiY_->setStyleSheet(QStringLiteral("color: %1; font-size: 12.5pt;").arg(mau(MauDangNhap::goiYLoi())));
  loiChiTiet_ = new ChuXuong(oLoi_);
  loiChiTiet_->setObjectName("loiChiTiet");
  loiChiTiet_->setStyleSheet(QStringLiteral("color: %1; font-size: 10.5pt;").arg(mau(MauDangNhap::chiTietLoi())));
  for (QLabel* l : {loiThongBao_, loiGoiY_, loiChiTiet_}) {
    // ChuXuong works out its height from the width only when wrapping is on, so a label without
    // this would fall back to the ordinary size hint.
    l->setWordWrap(true);
    ec->addWidget(l);
  }
  el->addLayout(ec, 1);
  cc->addWidget(oLoi_);
  oLoi_->hide();
}

// The update box, hidden.
void LoginScreen::taoOCapNhat(QWidget* card, QBoxLayout* cc) {
  oCapNhat_ = new QFrame(card);
  oCapNhat_->setObjectName("oCapNhat");
  oCapNhat_->setStyleSheet(QStringLiteral("#oCapNhat { background: %1; border: 1px solid %2; border-radius: 12px; }")
                               .arg(mau(MauDangNhap::nenCapNhat()), mau(MauDangNhap::vienCapNhat())));
  auto* ucRow = new QHBoxLayout(oCapNhat_);
  ucRow->setContentsMargins(12, 12, 12, 12);
  ucRow->addWidget(bieu_tuong::nhan(bieu_tuong::Ma::capNhat, MauDangNhap::tieuDe(), 22, oCapNhat_), 0,
                   Qt::AlignTop);
  auto* uc = new QVBoxLayout();
  ucRow->addLayout(uc, 1);
  capNhatTieuDe_ = new ChuXuong(oCapNhat_);
  capNhatTieuDe_->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg(mau(MauDangNhap::chu())));
  capNhatGhiChu_ = new ChuXuong(oCapNhat_);
  capNhatGhiChu_->setObjectName("capNhatGhiChu");
  capNhatGhiChu_->setStyleSheet(QStringLiteral("color: %1;").arg(mau(MauDangNhap::nhan())));
  capNhatBatBuoc_ = new ChuXuong(oCapNhat_);
  capNhatBatBuoc_->setObjectName("capNhatBatBuoc");
  capNhatBatBuoc_->setStyleSheet(QStringLiteral("color: %1;").arg(mau(MauDangNhap::batBuoc())));
  for (QLabel* l : {capNhatTieuDe_, capNhatGhiChu_, capNhatBatBuoc_}) {
    // Needed here too for the labels to grow with their text, above all the release note, whose
    // length is not known beforehand.
    l->setWordWrap(true);
    uc->addWidget(l);
  }
  // The card's own light buttons: "Update now" in the sign-in blue with a white icon, "Later" a
  // glass pill; the palette of the sales screens (dark or light) plays no part here.
  auto* ur = new QHBoxLayout();
  ur->setSpacing(8);
  nutDeSau_ = new QPushButton(oCapNhat_);
  nutDeSau_->setObjectName("nutDeSau");
  nutDeSau_->setMinimumHeight(40);
  nutDeSau_->setStyleSheet(
      QStringLiteral("QPushButton { color: %1; font-weight: 600; background: %2; border: 1px solid %3; border-radius: 12px; padding: 0 14px; }")
          .arg(mau(MauDangNhap::nhan()), mau(MauDangNhap::kinhO()), mau(MauDangNhap::vienCapNhat())));
  nutCapNhat_ = new QPushButton(oCapNhat_);
  nutCapNhat_->setObjectName("nutCapNhat");
  nutCapNhat_->setMinimumHeight(40);
  nutCapNhat_->setIcon(bieu_tuong::icon(bieu_tuong::Ma::taiVe, MauDangNhap::trang(), 18));
  nutCapNhat_->setIconSize(QSize(18, 18));
  nutCapNhat_->setStyleSheet(nutXanh() + QStringLiteral("QPushButton { border-radius: 12px; padding: 0 14px; }"));
  // The buttons share the row one to two. For a required update "Later" is hidden and "Update now"
  // takes the whole width.
  ur->addWidget(nutDeSau_, 1);
  ur->addWidget(nutCapNhat_, 2);
  uc->addSpacing(10);
  uc->addLayout(ur);
  thanhTienDo_ = new QProgressBar(oCapNhat_);
  thanhTienDo_->setObjectName("thanhTienDo");
  thanhTienDo_->setFixedHeight(6);
  thanhTienDo_->setTextVisible(false);
  // tienDo_ is a percentage on this scale. Below 0 it means that nothing is running, and 100
  // stands for checking and installing.
  thanhTienDo_->setRange(0, 100);
  thanhTienDo_->setStyleSheet(
      QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; } QProgressBar::chunk { background: %2; border-radius: 3px; }")
          .arg(mau(MauDangNhap::vienCapNhat()), MauDangNhap::daiNut().css()));
  chuTienDo_ = new QLabel(oCapNhat_);
  chuTienDo_->setObjectName("chuTienDo");
  chuTienDo_->setStyleSheet(QStringLiteral("color: %1;").arg(mau(MauDangNhap::chu())));
  uc->addWidget(thanhTienDo_);
  uc->addWidget(chuTienDo_);
  // Forgets the offer on this screen only. The box goes, while a download that hoiBanMoi started
  // in the background is not stopped by it.
  connect(nutDeSau_, &QPushButton::clicked, this, [this] {
    banMoi_.reset();
    veOCapNhat();
  });
  connect(nutCapNhat_, &QPushButton::clicked, this, [this] { app::chayNen(capNhatNgay()); });
  cc->addWidget(oCapNhat_);
  oCapNhat_->hide();
}

// "Forgot password" and the sign-in button in the card's bottom tab.
void LoginScreen::taoNutDangNhap(QWidget* card, QBoxLayout* cc) {
  quenMatKhau_ = new QPushButton(card);
  quenMatKhau_->setObjectName("quenMatKhau");
  quenMatKhau_->setFlat(true);
  quenMatKhau_->setStyleSheet(QStringLiteral("color: %1; border: none;").arg(mau(MauDangNhap::tieuDe())));
  connect(quenMatKhau_, &QPushButton::clicked, this, [this] {
    app::chayNen(nhac(NgonNgu::dich("Forgot password"),
                      NgonNgu::dich("Passwords are reset by the chain manager on the admin web. The POS cannot reset them itself.")));
  });
  cc->addWidget(quenMatKhau_, 0, Qt::AlignRight);
  nutDangNhap_ = new QPushButton(card);
  nutDangNhap_->setObjectName("nutDangNhap");
  nutDangNhap_->setFixedSize(208, 46);
  nutDangNhap_->setStyleSheet(nutXanh() + QStringLiteral("QPushButton { font-size: 15pt; }"));
  // The spinner is a child of the button and in no layout, so it is centred by hand: (208 - 22) /
  // 2 = 93 from the left and (46 - 22) / 2 = 12 from the top. A new button size has to be changed
  // here as well.
  xoay_ = new VongXoay(MauDangNhap::trang(), 22, nutDangNhap_);
  xoay_->move((208 - 22) / 2, (46 - 22) / 2);
  xoay_->hide();
  connect(nutDangNhap_, &QPushButton::clicked, this, [this] {
    if (!dangXuLy_) app::chayNen(dangNhap());
  });
  // The button sits in the card's bottom tab.
  auto* band = new QWidget(card);
  // As high as the tab that HinhKinhLogin draws. With kDuoi as the bottom margin of the card's
  // layout the band ends where the outline ends, so the two cover each other and the button stands
  // in the tab.
  band->setFixedHeight(HinhKinhLogin::kTab);
  auto* bl = new QVBoxLayout(band);
  bl->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(nutDangNhap_, 0, Qt::AlignCenter);
  cc->addSpacing(16);
  cc->addWidget(band);
}

DangNhap::Cong LoginScreen::cong() {
  DangNhap::Cong c;
  // A sign-in that waits for an answer can outlast the screen, so the callbacks below hold a
  // QPointer and not the bare pointer.
  const QPointer<LoginScreen> self(this);
  // A screen that is hidden counts as gone, just like one that has been destroyed.
  c.conHien = [self] { return self && self->isVisible(); };
  c.chonCuaHang = [self](QList<CuaHangChon> ds, std::optional<qint64> lanTruoc, QString user) {
    return chon_cua_hang::hienChonCuaHang(self.data(), std::move(ds), lanTruoc, std::move(user));
  };
  c.chonThietBi = chon_cua_hang::choThietBi(this);
  c.moCsdl = [](qint64 businessId, qint64 franchiseId) {
    return app::moCsdlChoQuan(int(businessId), int(franchiseId));
  };
  return c;
}

// True while a required update is being downloaded or installed, and signing in is barred for that
// time. After a failure tienDo_ is -1 again, so the cashier can sign in on the present version
// although the update is required.
bool LoginScreen::dangCaiBatBuoc() const { return banMoi_ && banMoi_->batBuoc() && tienDo_ >= 0; }

// Sets the fixed texts anew and then lets the drawing functions redo those that depend on the
// state. Any new text on the screen has to be set here or in one of them, or it keeps the old
// language after a switch.
void LoginScreen::dichLai() {
  labels_[0]->setText(NgonNgu::dich("Restaurant & hotel chain management system"));
  labels_[1]->setText(NgonNgu::dich("Login"));
  labels_[2]->setText(NgonNgu::dich("Sign in to open your store"));
  labels_[3]->setText(NgonNgu::dich("Username"));
  labels_[4]->setText(NgonNgu::dich("Password"));
  labels_[5]->setText(NgonNgu::dich("Chain code"));
  labels_[6]->setText(ngon_ngu::tr("Version {0}", {QString::fromUtf8(build_settings::kAppVersion)}));
  user_->setPlaceholderText(NgonNgu::dich("Account"));
  matKhau_->setPlaceholderText(NgonNgu::dich("Password"));
  quan_->setPlaceholderText(NgonNgu::dich("Chain code (e.g. hotel)"));
  mat_->setToolTip(NgonNgu::dich("Show / hide password"));
  nutDong_->setToolTip(NgonNgu::dich("Close the application"));
  quenMatKhau_->setText(NgonNgu::dich("Forgot password"));
  // The label stays empty during a sign-in because the spinner stands in its place.
  nutDangNhap_->setText(dangXuLy_ ? QString() : NgonNgu::dich("Login"));
  // The parent of the first button is the pill around both, so the hint shows over the whole
  // language choice.
  ngonNgu_[0]->parentWidget()->setToolTip(NgonNgu::dich("English") + " · " + NgonNgu::dich("Tiếng Việt"));
  veMayChu();
  vePhien();
  veOCapNhat();
  capNhatNut();
  if (loi_) datLoi(loi_);  // the error box follows the language too
}

void LoginScreen::veMayChu() {
  QString shown = Config::baseUrl();
  if (Config::mayChuRieng()) {
    const int at = shown.indexOf(QLatin1String("://"));
    if (at >= 0) shown = shown.mid(at + 3);
  } else {
    shown = tenMienChuoi();
  }
  mayChu_->setText(shown);
  mayChu_->setToolTip(NgonNgu::dich("Server: ") + Config::baseUrl() + "\n" + NgonNgu::dich("Click to change"));
}

// Derives the state of the buttons from dangXuLy_ and the update fields. Call it after changing
// any of them, or a button keeps its old state.
void LoginScreen::capNhatNut() {
  nutDangNhap_->setEnabled(!dangXuLy_ && !dangCaiBatBuoc());
  nutDangNhap_->setText(dangXuLy_ ? QString() : NgonNgu::dich("Login"));
  xoay_->setVisible(dangXuLy_);
  quenMatKhau_->setEnabled(!dangXuLy_);
  mayChu_->setEnabled(!dangXuLy_);
  // An update ends by closing the program, so it cannot be started in the middle of a sign-in.
  nutCapNhat_->setEnabled(!dangXuLy_);
  for (QPushButton* b : ngonNgu_) {
    b->setEnabled(!dangXuLy_);
    const bool on = b->property("ma").toString() == NgonNgu::ma();
    b->setStyleSheet(on ? nutXanh() + "QPushButton { font-size: 12pt; padding: 4px 10px; }"
                        : QStringLiteral("QPushButton { background: transparent; border: none; color: %1; font-size: 12pt; font-weight: bold; padding: 4px 10px; }")
                              .arg(mau(MauDangNhap::nhan())));
  }
}

void LoginScreen::datDangXuLy(bool on) {
  dangXuLy_ = on;
  capNhatNut();
}

// Shows an error, or hides the box when given none. The error itself is kept and not just its
// text, so that dichLai can show it again in another language. The argument is a copy because
// dichLai passes loi_ itself, which is then assigned here.
void LoginScreen::datLoi(std::optional<LoiApi> loi) {
  loi_ = std::move(loi);
  oLoi_->setVisible(loi_.has_value());
  if (!loi_) return;
  // The network icon whenever the back end was not reached, also when something else answered
  // in its place (the band of the sales screen says the same).
  bieu_tuong::datNhan(loiIcon_, loi_->khongToiMayChu() ? bieu_tuong::Ma::matMang : bieu_tuong::Ma::loi,
                      MauDangNhap::chuLoi(), 22);
  loiIcon_->setObjectName(loi_->khongToiMayChu() ? "iconMang" : "iconLoi");
  // The system's own messages and hints are shown in the language in force (redrawn on a
  // switch); a text without a dictionary entry, such as one sent by the back end, as it is.
  loiThongBao_->setText(NgonNgu::dich(loi_->thongBao()));
  loiGoiY_->setText(NgonNgu::dich(loi_->goiY().value_or(QString())));
  // An error without a hint or a detail hides that line, so no gap is left in the box.
  loiGoiY_->setVisible(loi_->goiY().has_value());
  // Unlike the message and the hint, the detail does not go through the dictionary.
  loiChiTiet_->setText(loi_->chiTiet().value_or(QString()));
  loiChiTiet_->setVisible(loi_->chiTiet().has_value());
}

// Draws the update box from banMoi_, tienDo_ and choBam_. Whoever changes one of them calls this
// afterwards; without an offer the whole box is hidden.
void LoginScreen::veOCapNhat() {
  oCapNhat_->setVisible(banMoi_.has_value());
  if (!banMoi_) return;
  const bool req = banMoi_->batBuoc();
  capNhatTieuDe_->setText(
      ngon_ngu::tr(req ? "Required update — version {0}" : "Update available — version {0}", {banMoi_->phienBan}));
  capNhatGhiChu_->setText(banMoi_->ghiChu.trimmed().isEmpty()
                              ? NgonNgu::dich("Installing takes about a minute and closes the POS. Do this before the shift starts, not during service.")
                              : banMoi_->ghiChu);
  // While an attempt is running the reason of the last failure is left out, so the text speaks of
  // the installation going on and not of trying again.
  const ChoBam cho = tienDo_ < 0 ? choBam_ : ChoBam::khong;
  capNhatBatBuoc_->setText(NgonNgu::dich(
      cho == ChoBam::khongCai   ? QStringLiteral("This update is required. It could not be installed: press Update now to try again.")
      : cho == ChoBam::khongTai ? QStringLiteral("This update is required. It could not be downloaded: press Update now to try again.")
      : cho == ChoBam::khongGhi ? QStringLiteral("This update is required. The disk of this terminal refused it: press Update now to try again.")
      : cho == ChoBam::saiBam
          ? QStringLiteral("This update is required. Its file did not match its checksum: press Update now to try again, or call support.")
          : QStringLiteral("This update is required. The POS installs it now and opens again by itself.")));
  // The text is set for an optional update too, but only a required one shows it.
  capNhatBatBuoc_->setVisible(req);
  // Buttons and progress exclude each other. At tienDo_ 42 both buttons are hidden and the bar
  // stands at 42 with "Downloading… 42%"; at 100 the text changes to checking and installing.
  const bool idle = tienDo_ < 0;
  nutDeSau_->setText(NgonNgu::dich("Later"));
  nutCapNhat_->setText(NgonNgu::dich("Update now"));
  nutDeSau_->setVisible(idle && !req);
  nutCapNhat_->setVisible(idle);
  thanhTienDo_->setVisible(!idle);
  chuTienDo_->setVisible(!idle);
  if (!idle) {
    // QProgressBar ignores a value outside its range, so anything above 100 is brought down to it.
    thanhTienDo_->setValue(std::min(tienDo_, 100));
    chuTienDo_->setText(tienDo_ < 100 ? NgonNgu::dich("Downloading… ") + QString::number(tienDo_) + "%"
                                      : NgonNgu::dich("Checking the file, then installing…"));
  }
}

void LoginScreen::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), MauDangNhap::nen());
  // When no picture could be loaded the plain colour painted above remains.
  if (!nen_.isNull()) {
    // Scaled until it covers the whole page, with the surplus cut evenly on both sides. A picture
    // that comes out 1600 wide on a page of 1000 is drawn from x = -300.
    const QPixmap scaled = nen_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
  }
}

// Switches between the compact measures for low screens and the normal ones. It changes only
// sizes, so it may run as often as needed on the finished page.
void LoginScreen::datCoGon(bool compact) {
  coGon_ = compact;
  const auto pick = [compact](double small, double normal) { return compact ? small : normal; };
  col_->setContentsMargins(18, int(pick(18, 40)), 18, int(pick(18, 40)));
  // The margins count from the widget's edge and not from the glass, so the sides add the shadow's
  // room: 44 + 26 = 70. At the bottom kDuoi stands alone, which puts the button's band exactly on
  // the tab.
  cc_->setContentsMargins(44 + HinhKinhLogin::kLe, int(pick(44, 52)), 44 + HinhKinhLogin::kLe, HinhKinhLogin::kDuoi);
  QFont line = labels_[0]->font();
  line.setPointSizeF(pick(19, 23));
  line.setWeight(QFont::DemiBold);
  labels_[0]->setFont(line);
  QFont title = tieuDe_->font();
  const double size = pick(64, 88);
  title.setPointSizeF(size);
  title.setWeight(QFont::ExtraBold);
  // The letters move closer in proportion to the size: -3.96 at 88 points and -2.88 at 64.
  title.setLetterSpacing(QFont::AbsoluteSpacing, -0.045 * size);
  tieuDe_->setFont(title);
  // Tight lines: 1.05 of the size, but never cutting the glyphs.
  const QFontMetricsF fm(title);
  tieuDe_->setFixedHeight(int(std::ceil(std::max(fm.ascent() + fm.descent(), 1.05 * QFontInfo(title).pixelSize()))));
  // One pair for each gap, the compact height first: below the top line, below the title, below
  // the card's head and below the card.
  const int gaps[4][2] = {{4, 10}, {16, 30}, {18, 26}, {14, 34}};
  for (int i = 0; i < 4; ++i)
    gaps_[i]->changeSize(0, compact ? gaps[i][0] : gaps[i][1], QSizePolicy::Minimum, QSizePolicy::Fixed);
  // changeSize does not tell the layout about the new height; without invalidating both layouts
  // the gaps would keep their old size.
  col_->invalidate();
  cc_->invalidate();
}

void LoginScreen::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Fonts and gaps are set only when the height crosses the limit, not on every step of a resize:
  // 819 is compact, 820 is normal.
  if ((height() < 820) != coGon_) datCoGon(height() < 820);
  // The card is as wide as the screen allows, at most 520.
  theKinh_->setFixedWidth(std::clamp(width() - 36, 300, 520) + 2 * HinhKinhLogin::kLe);
  // The larger picture for wide, dense screens.
  const bool big = width() * devicePixelRatioF() > 2200;
  const QString want = tai_nguyen::thuMuc() + (big ? "/glass/hero-v2-2x.webp" : "/glass/hero-v2.webp");
  // The property remembers the file asked for last, so a picture is read from disk only when the
  // choice changes. It is set before loading, so a file that cannot be read is not tried again on
  // every resize.
  if (property("nen").toString() != want) {
    setProperty("nen", want);
    QPixmap pm;
    // Loaded into a separate pixmap first: if that fails, the picture shown so far stays.
    if (pm.load(want)) nen_ = pm;
  }
}

// Shows a message with a "Close" button and returns once the box has been closed, so a caller can
// wait until it has been read. The texts come by value, and the builder keeps its own copies.
QCoro::Task<> LoginScreen::nhac(QString title, QString message) {
  auto job = mo_nhanh::hopThoai(
      [title, message](mo_nhanh::LopHop* hop) -> QWidget* {
        auto* box = new QFrame(hop);
        box->setObjectName("hopNhac");
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(24, 22, 24, 18);
        auto* t = new QLabel(title, box);
        t->setObjectName("title");
        auto* m = new QLabel(message, box);
        m->setObjectName("noiDung");
        m->setWordWrap(true);
        auto* close = new QPushButton(NgonNgu::dich("Close"), box);
        close->setObjectName("nutDongHop");
        QObject::connect(close, &QPushButton::clicked, box, [box] { mo_nhanh::dong(box); });
        col->addWidget(t);
        col->addWidget(m);
        col->addWidget(close, 0, Qt::AlignRight);
        box->setStyleSheet(QStringLiteral("#hopNhac { background: %1; border-radius: 22px; }").arg(mau(MauDangNhap::trang())));
        return box;
      },
      this, true);
  co_await job;
}

QCoro::Task<> LoginScreen::doiMayChu() {
  if (dangXuLy_) co_return;
  // The dialog can stay open for long, so the screen is looked at again after each wait before one
  // of its fields is touched.
  QPointer<LoginScreen> self(this);
  auto* dialog = new QDialog(this);
  dialog->setObjectName("hopMayChu");
  dialog->setWindowTitle(NgonNgu::dich("Server address"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* col = new QVBoxLayout(dialog);
  auto* title = new QLabel(NgonNgu::dich("Server address"), dialog);
  title->setObjectName("title");
  col->addWidget(title);
  // Filled only when a server of its own is set, so an empty field stands for the chain address,
  // as the note below says.
  auto* input = new QLineEdit(Config::mayChuRieng() ? Config::baseUrl() : QString(), dialog);
  input->setObjectName("diaChi");
  input->setPlaceholderText(Config::defaultServer());
  col->addWidget(input);
  auto* note = new QLabel(ngon_ngu::tr("Leave empty to use the chain address (chain code + {0}). Only fill this in if the chain manager told you to: a wrong address stops this POS from selling.",
                                       {tenMienChuoi()}),
                          dialog);
  note->setWordWrap(true);
  col->addWidget(note);
  auto* row = new QHBoxLayout();
  auto* reset = new QPushButton(NgonNgu::dich("Reset to default"), dialog);
  reset->setObjectName("nutMacDinh");
  auto* cancel = new QPushButton(NgonNgu::dich("Cancel"), dialog);
  cancel->setObjectName("nutHuy");
  auto* save = new QPushButton(NgonNgu::dich("Save"), dialog);
  save->setObjectName("nutLuu");
  save->setDefault(true);
  row->addWidget(reset);
  row->addStretch();
  row->addWidget(cancel);
  row->addWidget(save);
  col->addLayout(row);
  // The dialog deletes itself on closing, so the answer is kept outside it, shared with the
  // buttons. None means that the dialog was cancelled.
  auto ketQua = std::make_shared<std::optional<QString>>();
  connect(reset, &QPushButton::clicked, dialog, [dialog, ketQua] {
    *ketQua = Config::defaultServer();
    dialog->accept();
  });
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  // An empty input is an answer too and goes on to Config::dat; it differs from the none that
  // cancelling leaves behind.
  auto luu = [dialog, input, ketQua] {
    *ketQua = input->text();
    dialog->accept();
  };
  connect(save, &QPushButton::clicked, dialog, luu);
  connect(input, &QLineEdit::returnPressed, dialog, luu);
  dialog->setModal(true);
  dialog->open();
  auto finished = mo_nhanh::choHop(dialog);
  co_await finished;
  if (!self || !*ketQua) co_return;
  const QString chain = quan_->text();
  // Read before the change, because the message about a failure names the address that stays in
  // force.
  const QString truoc = Config::baseUrl();
  std::exception_ptr loi;
  QString inForce;
  try {
    auto job = Config::dat(**ketQua, chain);
    inForce = co_await job;
  } catch (...) {
    // co_await is not allowed inside a catch block, and the message below has to be waited for.
    // The exception is therefore kept and dealt with after the block.
    loi = std::current_exception();
  }
  if (!self) co_return;
  if (loi) {
    // Not stored, so not taken: the old address stays, and the cashier is told why.
    const std::optional<bool> hetCho = csdl_hong::loiDia(loi);
    // A known disk cause goes on a line of its own before the message; for any other failure this
    // part stays empty.
    const QString vi = !hetCho ? QString()
                       : *hetCho ? NgonNgu::dich("The disk of this terminal is full.") + "\n"
                                 : NgonNgu::dich("The data folder of this terminal cannot be written.") + "\n";
    auto shown = nhac(NgonNgu::dich("Server not changed"),
                      vi + NgonNgu::dich("The server address was not saved. The POS still points at:") + "\n" + truoc);
    co_await shown;
    co_return;
  }
  veMayChu();
  auto shown = nhac(NgonNgu::dich("Server changed"),
                    NgonNgu::dich("The POS now points at:") + "\n" + inForce + "\n\n" +
                        NgonNgu::dich("Close and open the application again for this to take effect."));
  co_await shown;
}

// Asks the feed for a new version once per screen, first settles what became of the last hand-off
// to the installer, then offers the version found. A required one that has not been tried yet is
// installed at once, any other waits for the button.
QCoro::Task<> LoginScreen::hoiBanMoi() {
  if (!capNhat_) co_return;
  QPointer<LoginScreen> self(this);
  TuCapNhat* updater = capNhat_;
  // The last start handed a version to the installer and this one still runs: that
  // installation did not take. Said once, after the feed is read, and only of that hand-off:
  // while the feed offers that version again ("Update now" tries it again; it is not handed off
  // again by itself), or while the feed cannot say (without "Update now", which is not there).
  // Once the feed offers no version or another one, the record goes and nothing is said.
  std::optional<QString> chuaCai = updater->banGiaoChuaCai();
  auto job = updater->hoiBan();
  const TuCapNhat::KetQuaKiemTra kq = co_await job;
  if (!self) co_return;
  const std::optional<BanCapNhat>& ban = kq.ban;
  if (chuaCai) {
    // The same version as the one handed over, so the offer concerns the installation that did not
    // take.
    const bool vanMoi = ban && TuCapNhat::soSanh(ban->phienBan, *chuaCai) == 0;
    // Only a feed that really answered may clear the record; a failed request says nothing about
    // which version is on offer.
    if (kq.traLoi && !vanMoi) {
      updater->quenBanGiao();
      chuaCai.reset();
    } else if (!updater->daBaoBanGiao()) {
      updater->ghiDaBao();  // a later start, or the next sign-in screen, says it no more
      const QVariantList banGi{*chuaCai, QString::fromUtf8(build_settings::kAppVersion)};
      datLoi(LoiApi("UPDATE_FAILED", ngon_ngu::goc("The update could not be installed."),
                    vanMoi ? ngon_ngu::dien("Version {0} was handed to the installer, but this POS is still version {1}. You can sell on this version; press Update now to try the installation again, or call support.", banGi)
                           : ngon_ngu::dien("Version {0} was handed to the installer, but this POS is still version {1}. You can sell on this version; call support if it should have been installed.", banGi)));
    }
  }
  if (!ban) co_return;
  banMoi_ = ban;
  // Still set only if the record was not cleared above, so an offer that gets here with it may
  // already have failed to install once.
  const bool daThu = chuaCai.has_value();
  choBam_ = ban->batBuoc() && daThu ? ChoBam::khongCai : ChoBam::khong;
  veOCapNhat();
  // After a failed hand-off a required update waits for the cashier. Starting it by itself again
  // could close the POS at every start without ever getting past the sign-in.
  if (ban->batBuoc() && !daThu) {
    app::chayNen(capNhatNgay());
  } else {
    // Downloads in the background; "Update now" joins it.
    auto bg = [](TuCapNhat* u, BanCapNhat b) -> QCoro::Task<> {
      // The updater and the version are parameters of this coroutine, so the download can go on
      // after the screen has gone.
      auto t = u->tai(std::move(b));
      co_await t;
    };
    app::chayNen(bg(updater, *ban));
  }
}

// Downloads the offered version, with the progress in the box, and hands the file to the
// installer. Every way that ends without a started installer sets tienDo_ back to -1, which brings
// the buttons back and lets the cashier sign in again.
QCoro::Task<> LoginScreen::capNhatNgay() {
  if (!banMoi_ || !capNhat_) co_return;
  QPointer<LoginScreen> self(this);
  TuCapNhat* updater = capNhat_;
  // A copy, because banMoi_ may change during the waits below while this run has to stay with one
  // version.
  const BanCapNhat ban = *banMoi_;
  // A download may already be running in the background: from 42 the bar goes on at 42, while -1
  // becomes 0. Any value from 0 up turns the box to progress and, for a required update, bars the
  // sign-in.
  tienDo_ = std::max(0, updater->tienDo.value());
  datLoi(std::nullopt);
  veOCapNhat();
  capNhatNut();
  auto conn = connect(&updater->tienDo, &Notifier::changed, this, [this](int v) {
    // A negative value would bring the buttons back in the middle of the run. Going idle is
    // decided below, together with the reason.
    if (v < 0) return;
    tienDo_ = v;
    veOCapNhat();
  });
  std::optional<QString> file;
  std::exception_ptr fail;
  try {
    auto job = updater->tai(ban);
    file = co_await job;
  } catch (...) {
    fail = std::current_exception();
  }
  // From here on the progress is set by hand, and a late signal must not overwrite it. If the
  // screen has gone, the connection ended with it and this does nothing.
  QObject::disconnect(conn);
  if (fail) {
    if (self) {
      tienDo_ = -1;
      choBam_ = ChoBam::khongTai;
      veOCapNhat();
      capNhatNut();
    }
    // The screen is put in order first and the exception then passed on, also when the screen no
    // longer exists.
    std::rethrow_exception(fail);
  }
  if (!self) co_return;
  // No file without an exception: the updater knows why. The disk is asked first, then the
  // checksum, and what is left counts as a broken download; each sets its own choBam_, which picks
  // the text for a required update.
  if (!file) {
    tienDo_ = -1;
    // A file that did not match its checksum is no failure of the network or of an installation:
    // it is said in its own words.
    if (const std::optional<bool> hetCho = updater->loiDia()) {
      // The disk refused the file: said in the disk's words, with what became of the part.
      choBam_ = ChoBam::khongGhi;
      // The condition tests whether there is an answer, not whether it is true, so a folder that
      // cannot be written gets here as well as a full disk.
      datLoi(LoiApi("UPDATE_FAILED",
                    ngon_ngu::goc(*hetCho ? "The disk of this terminal is full." : "The data folder of this terminal cannot be written."),
                    ngon_ngu::goc("The update could not be written on this terminal, and the part already written was removed. Free space on the disk or call support, then press Update again. You can keep working on this version meanwhile.")));
    } else if (updater->loiTai() == TuCapNhat::LoiTai::saiBam) {
      choBam_ = ChoBam::saiBam;
      datLoi(LoiApi("UPDATE_FAILED", ngon_ngu::goc("The downloaded update did not match its checksum."),
                    ngon_ngu::dien("The file the server offers is not version {0} as published, so nothing was installed. Report it to support; you can keep working on this version meanwhile.",
                                   {ban.phienBan})));
    } else {
      choBam_ = ChoBam::khongTai;
      datLoi(LoiApi("UPDATE_FAILED", ngon_ngu::goc("The update could not be downloaded."),
                    ngon_ngu::goc("The download did not finish (the network kept dropping, or the disk refused it). The part already downloaded is kept: press Update again to continue from there. You can keep working on this version meanwhile.")));
    }
    // Common to the three causes, and only now, since both functions read the tienDo_ and choBam_
    // set above.
    veOCapNhat();
    capNhatNut();
    co_return;
  }
  // Set by hand, so the text speaks of checking and installing even if the last progress signal
  // stayed below 100.
  tienDo_ = 100;
  veOCapNhat();
  auto install = updater->caiVaThoat(*file);
  const bool started = co_await install;
  // A started installer has run the orderly quit already.
  if (started || !self) co_return;
  // The file is there but the installer did not start: back to idle, so "Update now" can be
  // pressed again.
  tienDo_ = -1;
  choBam_ = ChoBam::khongCai;
  datLoi(LoiApi("UPDATE_FAILED", ngon_ngu::goc("The installer could not be started.")));
  veOCapNhat();
  capNhatNut();
}

// Hands the three fields to quyTrinh_ and shows what comes back. The flow decides what happens;
// this function only turns its answer into an error, a cleared password, the focus and the state
// of the buttons.
QCoro::Task<> LoginScreen::dangNhap() {
  // Checked here too, because Enter in the chain code field does not pass through the button that
  // is disabled during a required update.
  if (dangCaiBatBuoc() || dangXuLy_) co_return;
  QPointer<LoginScreen> self(this);
  auto job = quyTrinh_.dangNhap(user_->text(), matKhau_->text(), quan_->text(), [this] {
    // The old error goes when the flow calls back, not when the button is pressed, so until then
    // the last message stays readable.
    datLoi(std::nullopt);
    // The sign-in is under way: why the screen came back has been read.
    hetPhien_.reset();
    vePhien();
    datDangXuLy(true);
  });
  const DangNhap::KetQua kq = co_await job;
  if (!self) co_return;
  // Without an error nothing is set: the callback above has already emptied the box.
  if (kq.loi) datLoi(kq.loi);
  if (kq.xoaMatKhau) matKhau_->clear();
  if (kq.focusMatKhau) matKhau_->setFocus();
  // Comes after every outcome as long as the screen exists; otherwise the spinner would go on and
  // the buttons stay disabled.
  datDangXuLy(false);
}
