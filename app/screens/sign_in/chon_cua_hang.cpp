#include "screens/sign_in/chon_cua_hang.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "i18n/ngon_ngu.h"
#include "screens/kit/bieu_tuong.h"
#include "screens/kit/mo_nhanh.h"

namespace chon_cua_hang {

QList<CuaHangChon> loc(const QList<CuaHangChon>& ds, std::optional<qint64> lanTruoc, const QString& tim) {
  const QString q = tim.trimmed().toLower();
  QList<CuaHangChon> out;
  for (const CuaHangChon& c : ds)
    if (q.isEmpty() || c.ten.toLower().contains(q)) out << c;
  std::stable_sort(out.begin(), out.end(), [&](const CuaHangChon& a, const CuaHangChon& b) {
    const bool la = lanTruoc && a.id == *lanTruoc, lb = lanTruoc && b.id == *lanTruoc;
    if (la != lb) return la;
    return a.ten.toLower() < b.ten.toLower();  // QString compares UTF-16 code units
  });
  return out;
}

namespace {

QWidget* taoHop(mo_nhanh::LopHop* hop, const QList<CuaHangChon>& ds, std::optional<qint64> lanTruoc,
                const QString& tenDangNhap) {
  auto* box = new QFrame(hop);
  box->setObjectName("hopChonCuaHang");
  box->setStyleSheet(
      "#hopChonCuaHang { background: #131E31; border: 1px solid #243044; border-radius: 14px; }#hopChonCuaHang QLabel { color: white; }#hopChonCuaHang QListWidget { background: transparent; border: none; color: white; font-size: 15pt; }#hopChonCuaHang QListWidget::item { border-bottom: 1px solid #243044; }#hopChonCuaHang QListWidget::item:hover, #hopChonCuaHang QListWidget::item:selected { background: #1B2940; }");
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(24, 22, 24, 18);
  auto* title = new QLabel(NgonNgu::dich("Choose the store to sell in"), box);
  title->setObjectName("title");
  title->setStyleSheet("font-size: 19pt; font-weight: bold; color: white;");
  col->addWidget(title);
  auto* line = new QLabel(
      ngon_ngu::tr("\"{0}\" manages {1} stores. Sales on this computer go to the store you pick now.",
                   {tenDangNhap, int(ds.size())}),
      box);
  line->setObjectName("dongMoTa");
  line->setWordWrap(true);
  line->setStyleSheet("font-size: 13pt; color: #8FA3BF;");
  col->addWidget(line);
  auto* tim = new QLineEdit(box);
  tim->setObjectName("timCuaHang");
  tim->setPlaceholderText(NgonNgu::dich("Search store (e.g. Q001)"));
  tim->setStyleSheet("background: white; color: #0E1B3D; border-radius: 8px; font-size: 15pt; padding: 6px;");
  tim->addAction(bieu_tuong::icon(bieu_tuong::Ma::tim, QColor::fromRgba(0xFF6A7898), 20), QLineEdit::LeadingPosition);
  col->addWidget(tim);
  auto* list = new QListWidget(box);
  list->setObjectName("dsCuaHang");
  list->setMinimumSize(480, 380);
  col->addWidget(list, 1);
  auto* trong = new QLabel(NgonNgu::dich("No store matches"), box);
  trong->setObjectName("khongCo");
  trong->setAlignment(Qt::AlignCenter);
  col->addWidget(trong, 1);
  auto* huy = new QPushButton(NgonNgu::dich("Cancel"), box);
  huy->setObjectName("nutHuy");
  col->addWidget(huy, 0, Qt::AlignRight);

  auto ve = [=] {
    list->clear();
    const QList<CuaHangChon> shown = loc(ds, lanTruoc, tim->text());
    for (const CuaHangChon& c : shown) {
      const bool last = lanTruoc && c.id == *lanTruoc;
      // The item keeps the name as its text; the row drawn over it shows icon, name, note, chevron.
      auto* item = new QListWidgetItem(c.ten, list);
      item->setData(Qt::UserRole, c.id);
      item->setForeground(Qt::transparent);
      auto* row = new QWidget(list);
      row->setAttribute(Qt::WA_TransparentForMouseEvents);
      auto* rl = new QHBoxLayout(row);
      rl->setContentsMargins(10, 10, 10, 10);
      rl->setSpacing(12);
      rl->addWidget(bieu_tuong::nhan(bieu_tuong::Ma::cuaHang,
                                     QColor::fromRgba(last ? 0xFF4DA3FF : 0xFF8FA3BF), 22, row));
      auto* names = new QVBoxLayout();
      names->setSpacing(2);
      auto* ten = new QLabel(c.ten, row);
      ten->setStyleSheet("color: white; font-size: 15pt; font-weight: 600;");
      names->addWidget(ten);
      if (last) {
        auto* note = new QLabel(NgonNgu::dich("Used last time on this computer"), row);
        note->setObjectName("lanTruoc");
        note->setStyleSheet("color: #4DA3FF; font-size: 11.5pt;");
        names->addWidget(note);
      }
      rl->addLayout(names, 1);
      rl->addWidget(bieu_tuong::nhan(bieu_tuong::Ma::muiTenPhai, QColor::fromRgba(0xFF8FA3BF), 22, row));
      item->setSizeHint(row->sizeHint());
      list->setItemWidget(item, row);
    }
    list->setVisible(!shown.isEmpty());
    trong->setVisible(shown.isEmpty());
  };
  ve();
  QObject::connect(tim, &QLineEdit::textChanged, box, ve);
  QObject::connect(list, &QListWidget::itemClicked, box,
                   [box](QListWidgetItem* it) { mo_nhanh::dong(box, it->data(Qt::UserRole)); });
  QObject::connect(huy, &QPushButton::clicked, box, [box] { mo_nhanh::dong(box); });
  QTimer::singleShot(0, tim, [tim] { tim->setFocus(); });
  return box;
}

}  // namespace

QCoro::Task<std::optional<CuaHangChon>> hienChonCuaHang(QWidget* context, QList<CuaHangChon> ds,
                                                        std::optional<qint64> lanTruoc, QString tenDangNhap) {
  auto job = mo_nhanh::hopThoai(
      [ds, lanTruoc, tenDangNhap](mo_nhanh::LopHop* hop) { return taoHop(hop, ds, lanTruoc, tenDangNhap); },
      context, true);
  const std::optional<QVariant> r = co_await job;
  if (!r) co_return std::nullopt;
  const qint64 id = r->toLongLong();
  for (const CuaHangChon& c : ds)
    if (c.id == id) co_return c;
  co_return std::nullopt;
}

}  // namespace chon_cua_hang
