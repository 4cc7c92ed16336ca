#pragma once
// The benchmarks' large store: the devserver's built-in seed (VP_DEVSERVER_SEED, set by the
// benchmark's target) with a catalog of about `products` products in 50 groups and 2,000
// customers. Its generator gives one variation to two products of three and three sizes to the
// third.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

#include "base/doc_json.h"

// Writes that seed to path; khongThongBao: the store has no head-office notice (none opens its
// dialog over the screen). False when the seed cannot be read or the file written.
inline bool viSeed(const QString& path, int products, bool khongThongBao = false) {
  QFile in(QStringLiteral(VP_DEVSERVER_SEED));
  if (!in.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = in.readAll();
  Json seed = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  if (!seed.is_object()) return false;
  constexpr int kGroups = 50;
  Json groups = Json::array();
  for (int i = 1; i <= kGroups; ++i) groups.push_back("Group " + std::to_string(i));
  seed["catalog"]["categories"] = groups;
  seed["catalog"]["products_per_category"] = (products + kGroups - 1) / kGroups;
  seed["catalog"]["customers"] = 2000;
  if (khongThongBao) seed["notices"] = Json::array();
  QFile out(path);
  const QByteArray dump = QByteArray::fromStdString(seed.dump(1));
  return out.open(QIODevice::WriteOnly) && out.write(dump) == dump.size();
}
