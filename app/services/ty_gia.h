#pragma once
// The process-wide base currency, rates and currency decimals: conversion, rounding, formatting.
#include <optional>
#include <utility>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "base/doc_json.h"

class TyGia {
 public:
  // Code → units of that currency per 1 unit of the base, in insertion order.
  using Bang = QList<std::pair<QString, double>>;

  TyGia() = delete;

  static QString goc;
  static Bang bang;
  static QMap<QString, int> soLeCua;
  static std::optional<QDateTime> capNhatLuc;

  // Back to the built-in values.
  static void veMacDinh();

  // Takes base, rates and decimals from the "data" of the currencies reply; false when refused.
  static bool tuApi(const Json& data);
  // Restores the state from the stored text; unreadable text is ignored.
  static void giaiMa(std::optional<QString> text);
  // The stored form of the present state.
  static QString maHoa();

  static int soLe(const QString& code);
  static double tron(const QString& code, double x);
  static std::optional<double> cua(const QString& code);
  static std::optional<double> tuGoc(const QString& code, double x);
  static QString dang(const QString& code, double x);
  static QString coKyHieu(double x);
  static QStringList tienQuan(std::optional<QStringList> list);
  static QString quyDoiChu(const QStringList& list, double x);
};
