#include <QProcess>
#include <QStringList>

#include "platform/gsettings_store.h"

namespace zol {
namespace {

class GSettingsStore final : public SettingsStore {
 public:
  std::optional<std::string> get(const std::string& schema, const std::string& key) override {
    QString out;
    if (!run({QStringLiteral("get"), QString::fromStdString(schema), QString::fromStdString(key)}, &out))
      return std::nullopt;
    return out.trimmed().toStdString();
  }

  bool set(const std::string& schema, const std::string& key, const std::string& value) override {
    return run({QStringLiteral("set"), QString::fromStdString(schema), QString::fromStdString(key),
                QString::fromStdString(value)},
               nullptr);
  }

 private:
  static bool run(const QStringList& args, QString* out) {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start(QStringLiteral("gsettings"), args, QIODevice::ReadOnly);
    if (!p.waitForStarted(5000)) return false;
    if (!p.waitForFinished(5000)) {
      p.kill();
      p.waitForFinished(1000);
      return false;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    return true;
  }
};

}  // namespace

std::unique_ptr<SettingsStore> createGSettingsStore() { return std::make_unique<GSettingsStore>(); }

}  // namespace zol
