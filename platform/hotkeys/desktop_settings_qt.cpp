/*
 * Reads and writes desktop settings by running a command-line tool for each operation, and pairs
 * each supported desktop with the store its key hand-over uses. Both stores go through one helper
 * that turns a failed start, a timeout, a crash or a non-zero exit into nullopt. The chosen store
 * and the hand-over working on it are returned as one object, so the caller has a single lifetime
 * to manage.
 */
#include <QProcess>
#include <QStringList>

#include "platform/hotkeys/desktop_settings.h"

namespace zol {
namespace {

// Runs `program` with `args`; its standard output when it exits with 0.
std::optional<QString> runTool(const QString& program, const QStringList& args) {
  // Blocks the calling thread. Start and finish have separate limits, so a hanging tool can take
  // about 5 + 5 + 1 seconds.
  QProcess p;
  // Keeps error output and warnings out of the value that is returned.
  p.setProcessChannelMode(QProcess::SeparateChannels);
  p.start(program, args, QIODevice::ReadOnly);
  if (!p.waitForStarted(5000)) return std::nullopt;
  if (!p.waitForFinished(5000)) {
    // Output gathered before the timeout is discarded; the short wait lets the killed process be
    // collected.
    p.kill();
    p.waitForFinished(1000);
    return std::nullopt;
  }
  // The exit code means something only after a normal exit, so a crash is ruled out first.
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString q(const std::string& s) { return QString::fromStdString(s); }

class GSettingsStore final : public SettingsStore {
 public:
  std::optional<std::string> get(const std::string& schema, const std::string& key) override {
    const auto out =
        runTool(QStringLiteral("gsettings"), {QStringLiteral("get"), q(schema), q(key)});
    if (!out) return std::nullopt;
    // gsettings prints GVariant text, so a string keeps its quotes: 'abc' plus a newline comes
    // back as 'abc' with the quotes. Values given to set need the same form.
    return out->trimmed().toStdString();
  }
  bool set(const std::string& schema, const std::string& key, const std::string& value) override {
    // Success is the exit code alone: a tool that prints nothing yields an empty string, which
    // still has a value.
    return runTool(QStringLiteral("gsettings"),
                   {QStringLiteral("set"), q(schema), q(key), q(value)})
        .has_value();
  }
  bool reset(const std::string& schema, const std::string& key) override {
    return runTool(QStringLiteral("gsettings"), {QStringLiteral("reset"), q(schema), q(key)})
        .has_value();
  }
};

class XfconfStore final : public SettingsStore {
 public:
  std::optional<std::string> get(const std::string& channel, const std::string& property) override {
    const auto out = runTool(QStringLiteral("xfconf-query"),
                             {QStringLiteral("-c"), q(channel), QStringLiteral("-p"), q(property)});
    if (!out) return std::nullopt;
    QString value = *out;
    // Takes off just the newline the tool adds. Trimming would also eat spaces that belong to the
    // value.
    if (value.endsWith(QLatin1Char('\n'))) value.chop(1);
    return value.toStdString();
  }
  bool set(const std::string& channel, const std::string& property,
           const std::string& value) override {
    // With -n and -t string a property that does not exist yet is created as a string.
    return runTool(QStringLiteral("xfconf-query"),
                   {QStringLiteral("-c"), q(channel), QStringLiteral("-p"), q(property),
                    QStringLiteral("-n"), QStringLiteral("-t"), QStringLiteral("string"),
                    QStringLiteral("-s"), q(value)})
        .has_value();
  }
  bool reset(const std::string& channel, const std::string& property) override {
    return runTool(QStringLiteral("xfconf-query"),
                   {QStringLiteral("-c"), q(channel), QStringLiteral("-p"), q(property),
                    QStringLiteral("-r")})
        .has_value();
  }
};

// A hand-over together with the store it writes through.
class StoredHandOver final : public ShortcutHandOver {
 public:
  // The factory gets a reference to the store already moved into the member, not to the emptied
  // parameter.
  StoredHandOver(std::unique_ptr<SettingsStore> store,
                 std::unique_ptr<ShortcutHandOver> (*make)(SettingsStore&))
      : store_(std::move(store)), inner_(make(*store_)) {}
  bool bind(const HandOver& h) override { return inner_->bind(h); }
  std::vector<HeldBinding> held(const HandOver& h) override { return inner_->held(h); }
  bool free(const HandOver& h, std::vector<LentSetting>* lent) override {
    return inner_->free(h, lent);
  }
  bool giveBack(const std::vector<LentSetting>& lent) override { return inner_->giveBack(lent); }
  bool unbind(const HandOver& h) override { return inner_->unbind(h); }
  std::vector<std::string> restoreCommands(const std::vector<HeldBinding>& held) override {
    return inner_->restoreCommands(held);
  }

 private:
  // Must stay declared before inner_: it is constructed first for make to use, and destroyed last,
  // so inner_ never outlives the store it was given.
  std::unique_ptr<SettingsStore> store_;
  std::unique_ptr<ShortcutHandOver> inner_;
};

}  // namespace

// The first matching name wins. Each factory must be paired with the store its desktop uses,
// because schema and key mean channel and property for xfconf.
std::unique_ptr<ShortcutHandOver> createDesktopHandOver(const DesktopSession& session) {
  if (session.isDesktop("gnome"))
    return std::make_unique<StoredHandOver>(createGSettingsStore(), createGnomeHandOver);
  if (session.isDesktop("x-cinnamon") || session.isDesktop("cinnamon"))
    return std::make_unique<StoredHandOver>(createGSettingsStore(), createCinnamonHandOver);
  if (session.isDesktop("mate"))
    return std::make_unique<StoredHandOver>(createGSettingsStore(), createMateHandOver);
  if (session.isDesktop("xfce"))
    return std::make_unique<StoredHandOver>(createXfconfStore(), createXfceHandOver);
  return nullptr;
}

std::unique_ptr<SettingsStore> createGSettingsStore() { return std::make_unique<GSettingsStore>(); }
std::unique_ptr<SettingsStore> createXfconfStore() { return std::make_unique<XfconfStore>(); }

}  // namespace zol
