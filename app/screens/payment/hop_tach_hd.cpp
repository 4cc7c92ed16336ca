/*
 * Builds the modal dialogs used to split a bill and turns the way each one closes into a typed
 * answer. Each function hands mo_nhanh::hopThoai a builder for the widget tree and awaits it;
 * buttons close the box through mo_nhanh::dong, with a value for a choice and without one for
 * cancelling, which comes back as none. What changes while a dialog is open sits behind a shared
 * pointer held by the button callbacks, because the builder has long returned when they run.
 * Colours are passed as functions, so limits and palette are looked up again after a change.
 */
#include "screens/payment/hop_tach_hd.h"

#include <memory>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/money.h"
#include "base/notifier.h"
#include "i18n/ngon_ngu.h"
#include "payment/tach_hoa_don.h"
#include "screens/kit/bo_cuc.h"
#include "screens/kit/mo_nhanh.h"
#include "screens/kit/nut_bam.h"
#include "screens/kit/text.h"
#include "screens/kit/theme.h"
#include "screens/pos_screen/phan_tu.h"

namespace hop_tach_hd {

namespace {

// Keys, chips and tiles inside a dialog: the tile colour, which in the light palette is as pale
// as the dialog itself, there the second panel colour.
QColor nenPhimTach() { return PosMau::bo().sang ? PosMau::panel2() : PosMau::tile(); }

QString tien2(double x) { return tienHien(x); }

// A title row with "Close" on the right.
QHBoxLayout* dauTach(const QString& title, QWidget* box) {
  // The row has no parent yet; the caller's addLayout takes it over. "Close" passes no value, so
  // the awaiting function answers none.
  auto* h = new QHBoxLayout();
  Text* t = phan_tu::chu(title, 19, QFont::Bold, [] { return PosMau::chu(); });
  t->setObjectName(QStringLiteral("tieuDe"));
  h->addWidget(t, 1);
  h->addWidget(phan_tu::nutChu(QStringLiteral("Close"), false, [box] { mo_nhanh::dong(box); }));
  return h;
}

// A small square "−" or "+" button; inert (its sign dimmed) while the change is not allowed.
NutBam* nutBuoc(const QString& sign, std::function<bool()> duoc, std::function<void()> onTap) {
  // duoc is asked in three places: for the sign's colour, and twice over a tap's life as the count
  // moves, so it must read live state and not a copied number. Both callbacks are stored in the
  // button, so what they capture has to live as long as the button does.
  auto* t = phan_tu::chu(sign, 22, QFont::Bold, [duoc] { return duoc() ? PosMau::chu() : PosMau::chu38(); });
  t->setCanh(Qt::AlignCenter);
  NutBam* b = phan_tu::nutBam(t, [duoc, onTap] {
    // The button is dimmed but not disabled, so this test is what stops a tap at the limit from
    // stepping past it.
    if (duoc()) onTap();
  }, 10, 1, [] { return nenPhimTach(); });
  b->setFixedSize(44, 44);
  return b;
}

}  // namespace

QCoro::Task<std::optional<QString>> chonCach(qint64 ban, double total, QWidget* context) {
  auto job = mo_nhanh::hopThoai(
      [ban, total](mo_nhanh::LopHop*) -> QWidget* {
        auto* content = new QWidget();
        content->setFixedWidth(420);
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(12);
        // The box is made before content is filled, because the buttons added below capture it in
        // order to close it. Rows still go into content through col.
        QWidget* box = phan_tu::hopTron(content);
        box->setObjectName(QStringLiteral("hopTachHd"));
        col->addLayout(dauTach(QStringLiteral("Split bill"), box));
        // Only the words pass through the dictionary; the number and the amount are joined on
        // afterwards, so one entry serves all tables. With ban = 7 the untranslated line starts
        // "Table 7 · ".
        Text* sub = phan_tu::chu(NgonNgu::dich(QStringLiteral("Table ")) + QString::number(ban) + QStringLiteral(" · ") + tien2(total), 14,
                                 QFont::Normal, [] { return PosMau::chu60(); });
        sub->setObjectName(QStringLiteral("phuDe"));
        col->addWidget(sub);
        // Makes one large choice button. value is what chonCach answers when it is tapped, so it
        // must stay one of the strings the caller compares with; name is only the object name.
        auto lon = [box](const QString& name, const QString& title, const QString& line, const QString& value) {
          auto* w = new QWidget();
          auto* v = new QVBoxLayout(w);
          v->setContentsMargins(18, 14, 18, 14);
          v->setSpacing(4);
          v->addWidget(phan_tu::chu(title, 18, QFont::Bold, [] { return PosMau::chu(); }));
          Text* l = phan_tu::chu(line, 13, QFont::Normal, [] { return PosMau::chu60(); });
          l->setXuongDong(true);
          v->addWidget(l);
          NutBam* b = phan_tu::nutBam(w, [box, value] { mo_nhanh::dong(box, QVariant(value)); }, 14, 1, [] { return nenPhimTach(); });
          b->setObjectName(name);
          return b;
        };
        col->addWidget(lon(QStringLiteral("chiaDeu"), QStringLiteral("Equal splitting"),
                           QStringLiteral("One bill — each guest pays an equal share"), QStringLiteral("deu")));
        col->addWidget(lon(QStringLiteral("tachMon"), QStringLiteral("Split by items"),
                           QStringLiteral("Move chosen items to another table, pay it separately"), QStringLiteral("mon")));
        return box;
      },
      context, true);
  // A tap on a choice arrives here as a QVariant holding "deu" or "mon"; closing in another way
  // leaves r empty.
  const std::optional<QVariant> r = co_await job;
  if (!r) co_return std::nullopt;
  co_return r->toString();
}

QCoro::Task<std::optional<int>> soKhach(qint64 ban, double total, int batDau, QWidget* context) {
  // The count is shared by the two step buttons, the texts and "Collect payment". batDau is taken
  // as it is, since only the steps are checked against the limits, so the caller should pass a
  // number inside the range.
  auto dem = std::make_shared<int>(batDau);
  auto job = mo_nhanh::hopThoai(
      [ban, total, dem](mo_nhanh::LopHop*) -> QWidget* {
        auto* content = new QWidget();
        content->setFixedWidth(400);
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(12);
        QWidget* box = phan_tu::hopTron(content);
        box->setObjectName(QStringLiteral("hopChiaDeu"));
        Text* title = phan_tu::chu(NgonNgu::dich(QStringLiteral("Equal splitting — Table ")) + QString::number(ban), 19, QFont::Bold,
                                   [] { return PosMau::chu(); });
        col->addWidget(title);
        Text* hoi = phan_tu::chu(QStringLiteral("How many guests?"), 15, QFont::Normal, [] { return PosMau::chu70(); });
        hoi->setCanh(Qt::AlignCenter);
        col->addWidget(hoi);
        auto* hang = new QHBoxLayout();
        Text* so = phan_tu::chu(QString::number(*dem), 40, QFont::Bold, [] { return PosMau::chu(); });
        so->setObjectName(QStringLiteral("soKhach"));
        so->setCanh(Qt::AlignCenter);
        so->setMinimumWidth(90);
        Text* moi = phan_tu::chu(QString(), 16, QFont::DemiBold, [] { return PosMau::chu(); });
        moi->setObjectName(QStringLiteral("moiKhach"));
        // Rewrites both texts that depend on the count. It has to run after each change of *dem,
        // as nothing watches the number itself.
        auto ve = [dem, so, moi, total] {
          so->setText(QString::number(*dem));
          moi->setText(tach_hoa_don::moiKhachTra(*dem, total));
        };
        // The limit is tested before the step, so kKhachIt itself can be reached but not passed.
        // With a lower limit of 2, a tap at 3 gives 2 and the next tap does nothing.
        NutBam* tru = nutBuoc(QStringLiteral("−"), [dem] { return *dem > tach_hoa_don::kKhachIt; }, [dem, ve] {
          --*dem;
          ve();
        });
        tru->setObjectName(QStringLiteral("tru"));
        // The mirror of "−": with an upper limit of 20, a tap at 19 gives 20 and then the button
        // is inert.
        NutBam* cong = nutBuoc(QStringLiteral("+"), [dem] { return *dem < tach_hoa_don::kKhachNhieu; }, [dem, ve] {
          ++*dem;
          ve();
        });
        cong->setObjectName(QStringLiteral("cong"));
        hang->addStretch();
        hang->addWidget(tru);
        hang->addWidget(so);
        hang->addWidget(cong);
        hang->addStretch();
        col->addLayout(hang);
        auto* tong = new QWidget();
        tong->setObjectName(QStringLiteral("oTong"));
        auto* tv = new QVBoxLayout(tong);
        tv->setContentsMargins(14, 10, 14, 10);
        auto dongTong = [tv](const QString& label, Text* value, int px) {
          auto* h = new QHBoxLayout();
          h->addWidget(phan_tu::chu(label, px, QFont::Normal, [] { return PosMau::chu70(); }));
          h->addStretch();
          h->addWidget(value);
          tv->addLayout(h);
        };
        dongTong(QStringLiteral("Total Amount"), phan_tu::chu(tien2(total), 18, QFont::Bold, [] { return PosMau::accent(); }), 15);
        // moi was created above the step buttons because ve writes to it; it only gets its place
        // in the layout here.
        dongTong(QStringLiteral("Each guest pays"), moi, 15);
        tong->setAttribute(Qt::WA_StyledBackground);
        // A style sheet holds the colour as fixed text, unlike the colour functions used
        // elsewhere, so it is written again whenever the palette changes. The #oTong selector
        // keeps the background off the texts inside. tong is the connection's context, which ends
        // the connection together with the widget.
        auto veTong = [tong] {
          tong->setStyleSheet(QStringLiteral("#oTong{background:%1;border-radius:12px;}").arg(PosMau::css(nenPhimTach())));
        };
        veTong();
        QObject::connect(&PosMau::doiBo(), &Notifier::changed, tong, veTong);
        col->addWidget(tong);
        Text* note = phan_tu::chu(QStringLiteral("Still ONE invoice. You collect from each guest in turn — each can pay cash, transfer, card or room."), 12,
                                  QFont::Normal, [] { return PosMau::chu60(); });
        note->setXuongDong(true);
        col->addWidget(note);
        auto* nut = new QHBoxLayout();
        nut->addStretch();
        nut->addWidget(phan_tu::nutChu(QStringLiteral("Cancel"), false, [box] { mo_nhanh::dong(box); }));
        // *dem is read at the moment of the tap, so the answer is the number last shown.
        nut->addWidget(phan_tu::nutChu(QStringLiteral("Collect payment"), true, [box, dem] { mo_nhanh::dong(box, QVariant(*dem)); }));
        col->addLayout(nut);
        // The share was created empty; this first call fills it before the box is handed over.
        ve();
        return box;
      },
      context, true);
  const std::optional<QVariant> r = co_await job;
  if (!r) co_return std::nullopt;
  co_return r->toInt();
}

QCoro::Task<std::optional<QHash<QString, qint64>>> chonMon(qint64 ban, QList<CartLine> lines, QWidget* context) {
  // ChonTach takes over the lines and keeps the chosen quantities. Every callback below works on
  // this one object, and the answer is read from it once the dialog has closed.
  auto chon = std::make_shared<tach_hoa_don::ChonTach>(std::move(lines));
  auto job = mo_nhanh::hopThoai(
      [ban, chon](mo_nhanh::LopHop*) -> QWidget* {
        auto* content = new QWidget();
        content->setFixedWidth(460);
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        QWidget* box = phan_tu::hopTron(content);
        box->setObjectName(QStringLiteral("hopTachMon"));
        col->addWidget(phan_tu::chu(NgonNgu::dich(QStringLiteral("Split by items — Table ")) + QString::number(ban), 19, QFont::Bold,
                                    [] { return PosMau::chu(); }));
        col->addWidget(phan_tu::chu(QStringLiteral("Choose what moves to the new table."), 14, QFont::Normal, [] { return PosMau::chu60(); }));
        auto* list = new QWidget();
        auto* lc = new QVBoxLayout(list);
        lc->setContentsMargins(0, 0, 0, 0);
        lc->setSpacing(0);
        auto* area = new QScrollArea();
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setStyleSheet(QStringLiteral("background: transparent;"));
        area->setWidget(list);
        // Allows 72 pixels a line plus 8, up to 380: three lines ask for 224, five for 368, and
        // six would need 440 and so stop at 380 and scroll.
        area->setMinimumHeight(std::min<int>(380, 72 * int(chon->lines().size()) + 8));
        col->addWidget(area, 1);
        // The colour follows the same chonHet test that picks the text in capNhat, so the red
        // always goes with the "All items selected" sentence.
        Text* tom = phan_tu::chu(QString(), 14, QFont::DemiBold, [chon] { return chon->chonHet() ? QColor(0xE5, 0x39, 0x35) : PosMau::chu(); });
        tom->setObjectName(QStringLiteral("tomTat"));
        tom->setXuongDong(true);
        auto* nut = new QHBoxLayout();
        nut->addStretch();
        nut->addWidget(phan_tu::nutChu(QStringLiteral("Cancel"), false, [box] { mo_nhanh::dong(box); }));
        auto* chuBan = phan_tu::chu(QStringLiteral("Choose table ▸"), 15, QFont::DemiBold,
                                    [chon] { return chon->chonBanDuoc() ? QColor(Qt::white) : PosMau::chu38(); });
        chuBan->setCanh(Qt::AlignCenter);
        chuBan->setContentsMargins(18, 0, 18, 0);
        // The empty hash only marks that the user went on and did not cancel; the quantities are
        // not in it. The guard is needed because the button still receives taps while it looks
        // dimmed.
        NutBam* nutBan = phan_tu::nutBam(chuBan, [box, chon] {
          if (chon->chonBanDuoc()) mo_nhanh::dong(box, QVariant::fromValue(QVariantHash()));
        }, 12, 1, [chon] { return chon->chonBanDuoc() ? PosMau::accent() : nenPhimTach(); });
        nutBan->setObjectName(QStringLiteral("Choose table ▸"));
        nutBan->setMinimumHeight(40);
        nut->addWidget(nutBan);

        // One row per line; the whole dialog's texts are refreshed after every change.
        auto capNhat = std::make_shared<std::function<void()>>();
        // capNhat still points to an empty function here. The row buttons have to capture it
        // before its body can be written, since that body needs the finished veDong. The body must
        // not capture capNhat itself, or the pointer would keep itself alive.
        QList<std::function<void()>> veDong;
        for (const CartLine& l : chon->lines()) {
          // The callbacks find their line in ChonTach by this uid, and the object names are built
          // from it too, so two lines must not share one.
          const QString uid = l.uid;
          auto* row = new QWidget();
          row->setObjectName(QStringLiteral("dong_") + uid);
          auto* h = new QHBoxLayout(row);
          h->setContentsMargins(4, 8, 4, 8);
          auto* v = new QVBoxLayout();
          v->setSpacing(2);
          Text* ten = phan_tu::chu(l.display(), 15, QFont::Normal, [] { return PosMau::chu(); });
          ten->setSoDong(2);
          ten->setTran(Text::Tran::BaCham);
          v->addWidget(ten);
          v->addWidget(phan_tu::chu(QString::number(l.qty) + QStringLiteral(" × ") + tien2(l.price), 12, QFont::Normal,
                                    [] { return PosMau::chu60(); }));
          h->addLayout(v, 1);
          // ChonTach decides what is allowed and does the change. The refresh then covers the
          // whole dialog, because one line's quantity also affects the summary and whether "Choose
          // table" may be used.
          NutBam* tru = nutBuoc(QStringLiteral("−"), [chon, uid] { return chon->truDuoc(uid); }, [chon, uid, capNhat] {
            chon->tru(uid);
            (*capNhat)();
          });
          tru->setObjectName(QStringLiteral("tru_") + uid);
          Text* so = phan_tu::chu(QString(), 15, QFont::DemiBold, [] { return PosMau::chu(); });
          so->setObjectName(QStringLiteral("so_") + uid);
          so->setCanh(Qt::AlignCenter);
          so->setMinimumWidth(56);
          NutBam* cong = nutBuoc(QStringLiteral("+"), [chon, uid] { return chon->congDuoc(uid); }, [chon, uid, capNhat] {
            chon->cong(uid);
            (*capNhat)();
          });
          cong->setObjectName(QStringLiteral("cong_") + uid);
          Text* tatCa = phan_tu::chu(QString(), 13, QFont::DemiBold, [] { return PosMau::accent(); });
          tatCa->setCanh(Qt::AlignCenter);
          tatCa->setMinimumWidth(56);
          NutBam* nutTat = phan_tu::nutBam(tatCa, [chon, uid, capNhat] {
            chon->tatCaHoacKhong(uid);
            (*capNhat)();
          }, 8, 0.6);
          nutTat->setObjectName(QStringLiteral("tat_") + uid);
          h->addWidget(tru);
          h->addWidget(so);
          h->addWidget(cong);
          h->addWidget(nutTat);
          lc->addWidget(row);
          auto* vach = new QWidget();
          vach->setFixedHeight(1);
          vach->setAttribute(Qt::WA_StyledBackground);
          auto veVach = [vach] { vach->setStyleSheet(QStringLiteral("background:%1;").arg(PosMau::css(PosMau::line()))); };
          veVach();
          QObject::connect(&PosMau::doiBo(), &Notifier::changed, vach, veVach);
          lc->addWidget(vach);
          const qint64 qty = l.qty;
          // Redraws one row from its chosen quantity. For a line of 3 with 2 chosen the name is
          // bold, the count reads "2 / 3" and the button offers "All"; with 3 chosen it reads "3 /
          // 3" and offers "None"; with 0 the name is normal again.
          veDong << [chon, uid, qty, ten, so, tatCa] {
            ten->setDam(chon->chon(uid) >= 1 ? QFont::Bold : QFont::Normal);
            so->setText(QString::number(chon->chon(uid)) + QStringLiteral(" / ") + QString::number(qty));
            tatCa->setText(chon->chon(uid) == qty ? QStringLiteral("None") : QStringLiteral("All"));
          };
        }
        // Takes up the spare height, so a few rows stay together at the top of the scroll area.
        lc->addStretch();
        col->addWidget(tom);
        col->addLayout(nut);
        *capNhat = [chon, tom, veDong, box] {
          // veDong is copied into this function when it is assigned, so the assignment has to come
          // after the loop has added all rows.
          for (const auto& f : veDong) f();
          if (chon->chonHet())
            tom->setText(QStringLiteral("All items selected — use Change Table to move the whole order."));
          else
            tom->setText(NgonNgu::dich(QStringLiteral("Moving ")) + QString::number(chon->tongChon()) + NgonNgu::dich(QStringLiteral(" item(s) · ")) +
                         tien2(chon->uocTinh()));
          // The colours of the signs, the summary and the "Choose table" button depend on
          // ChonTach, and a widget whose text stayed the same would not repaint by itself.
          for (QWidget* w : box->findChildren<QWidget*>()) w->update();
        };
        (*capNhat)();
        return box;
      },
      context, true);
  // The value in r is ignored; that there is one means "go on", and the quantities come from chon,
  // which this coroutine still holds after the dialog is gone.
  const std::optional<QVariant> r = co_await job;
  if (!r) co_return std::nullopt;
  co_return chon->chon();
}

QCoro::Task<std::optional<qint64>> chonBan(QString title, qint64 hienTai, QList<OBanChon> ban, bool chiBanTrong, bool chiBanDangMo,
                                           QWidget* context) {
  auto job = mo_nhanh::hopThoai(
      [title, hienTai, ban, chiBanTrong, chiBanDangMo](mo_nhanh::LopHop*) -> QWidget* {
        auto* content = new QWidget();
        content->setFixedWidth(520);
        auto* col = new QVBoxLayout(content);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(10);
        QWidget* box = phan_tu::hopTron(content);
        box->setObjectName(QStringLiteral("hopChonBan"));
        Text* t = phan_tu::chu(title, 18, QFont::Bold, [] { return PosMau::chu(); });
        t->setXuongDong(true);
        col->addWidget(t);
        auto* inner = new QWidget();
        auto* g = new QGridLayout(inner);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(6);
        int i = 0;
        for (const OBanChon& b : ban) {
          // Decided once for each table, as the list cannot change while the picker is open. The
          // current table is always refused. With chiBanTrong an open table is refused and a free
          // one accepted, with chiBanDangMo the other way round; setting both would leave nothing
          // to choose.
          const bool duoc = b.so != hienTai && !(chiBanTrong && b.mo) && !(chiBanDangMo && !b.mo);
          auto* o = new QWidget();
          auto* v = new QVBoxLayout(o);
          v->setContentsMargins(4, 4, 4, 4);
          v->setSpacing(0);
          Text* so = phan_tu::chu(QString::number(b.so), 17, QFont::Bold, [duoc] { return duoc ? PosMau::chu() : PosMau::chu38(); });
          so->setCanh(Qt::AlignCenter);
          v->addWidget(so);
          Text* sub = phan_tu::chu(b.mo ? ngon_ngu::soNhieu(double(b.soDong), "1 item", "{0} items") : QString(), 11, QFont::Normal,
                                   [] { return PosMau::chu60(); });
          sub->setCanh(Qt::AlignCenter);
          v->addWidget(sub);
          const qint64 so_ = b.so;
          // A refused table keeps its place in the grid but its tap does nothing. Open tables have
          // the tileSel colour whether or not they can be chosen.
          NutBam* nb = phan_tu::nutBam(o, [box, duoc, so_] {
            if (duoc) mo_nhanh::dong(box, QVariant(so_));
          }, 10, duoc ? 1 : 0.3, [duoc, mo = b.mo] { return mo ? PosMau::tileSel() : duoc ? nenPhimTach() : PosMau::line(); });
          nb->setObjectName(QStringLiteral("ban_") + QString::number(b.so));
          nb->setFixedHeight(56);
          // Six to a row, in the order given: the eighth table has i = 7 and lands in row 1,
          // column 1.
          g->addWidget(nb, i / 6, i % 6);
          ++i;
        }
        auto* area = new QScrollArea();
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setStyleSheet(QStringLiteral("background: transparent;"));
        area->setWidget(inner);
        // Adding 5 before dividing rounds the row count up: 13 tables make 18 / 6 = 3 rows. A row
        // takes 62, the button's 56 plus the spacing of 6, so that is 3 * 62 + 4 = 190. From 360
        // on the grid scrolls.
        area->setMinimumHeight(std::min(360, 62 * ((i + 5) / 6) + 4));
        col->addWidget(area, 1);
        auto* nut = new QHBoxLayout();
        nut->addStretch();
        nut->addWidget(phan_tu::nutChu(QStringLiteral("Cancel"), false, [box] { mo_nhanh::dong(box); }));
        col->addLayout(nut);
        return box;
      },
      context, true);
  const std::optional<QVariant> r = co_await job;
  if (!r) co_return std::nullopt;
  co_return r->toLongLong();
}

}  // namespace hop_tach_hd
