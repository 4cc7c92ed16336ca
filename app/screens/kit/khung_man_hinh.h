#pragma once
// The framed full-screen page of the editors: a bar with the title, extra bar elements and
// "Close" above the body, on the page background.
#include <functional>
#include <optional>

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QVariant>
#include <QWidget>

class NutBam;
class Text;

class KhungManHinh : public QWidget {
  Q_OBJECT
 public:
  KhungManHinh(const QString& title, QWidget* body, QList<QWidget*> extras = {}, QWidget* parent = nullptr);
  QWidget* than() const { return body_; }
  Text* tieuDe() const { return title_; }
  NutBam* nutDong() const { return close_; }
  // Closes the page with a value, while it is still shown.
  void dong(std::optional<QVariant> value = std::nullopt);

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  QWidget* body_;
  Text* title_;
  NutBam* close_;
};

namespace khung_man_hinh {
using Action = std::function<void()>;
using MauFn = std::function<QColor()>;
// A text button for the frame bar: fill mau (else the line colour), radius 8.
NutBam* nutKhung(const QString& label, Action action, MauFn mau = {});
// The green save button; faded and inert without an action.
NutBam* nutLuu(Action action);
// Shows a page over the whole window; the result is what the page is closed with. A rebuild
// of the application discards it, and then app::DaHuy is thrown instead.
QCoro::Task<std::optional<QVariant>> moManHinh(QWidget* page, QWidget* context);
}  // namespace khung_man_hinh
