// sway's get_tree reply read with Qt's JSON reader (sway_tree.h), and the shown windows of
// this user's sway.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <stdexcept>

#include "platform/screen/sway_ipc.h"
#include "platform/screen/sway_tree.h"

namespace zol {
namespace {

// Turns position and size into edges: x 10 and width 200 give left 10, right 210. A missing object
// or number counts as 0.
Rect rectOf(const QJsonValue& v) {
  const QJsonObject o = v.toObject();
  const int x = o.value("x").toInt(), y = o.value("y").toInt();
  return Rect{x, y, x + o.value("width").toInt(), y + o.value("height").toInt()};
}

// Copies one JSON object and, by recursion, all nodes below it. Absent keys or values of another
// type become empty, false or 0, so an incomplete node does not fail the whole tree.
SwayNode nodeOf(const QJsonObject& o) {
  SwayNode n;
  n.type = o.value("type").toString().toStdString();
  n.layout = o.value("layout").toString().toStdString();
  n.focused = o.value("focused").toBool();
  n.visible = o.value("visible").toBool();
  n.fullscreen = o.value("fullscreen_mode").toInt() != 0;
  n.pid = o.value("pid").toInt();
  // A null app_id is not a string, so it leaves this false.
  n.hasAppId = o.value("app_id").isString();
  n.window = o.value("window").toInt();
  n.rect = rectOf(o.value("rect"));
  n.windowRect = rectOf(o.value("window_rect"));
  n.decoRect = rectOf(o.value("deco_rect"));
  n.foreignToplevelIdentifier = o.value("foreign_toplevel_identifier").toString().toStdString();
  // The array's order is kept: shownSwayWindowFrames relies on it for stacking, and windowOf
  // counts these nodes as title rows.
  for (const QJsonValue child : o.value("nodes").toArray())
    n.nodes.push_back(nodeOf(child.toObject()));
  for (const QJsonValue child : o.value("floating_nodes").toArray())
    n.floatingNodes.push_back(nodeOf(child.toObject()));
  return n;
}

}  // namespace

std::optional<SwayNode> parseSwayTree(const std::string& json) {
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
  // Text that fails to parse gives a null document, which is refused here just like a top-level
  // array.
  if (!doc.isObject()) return std::nullopt;
  return nodeOf(doc.object());
}

// No sway, an unreadable reply and a timeout all end as an empty list, so callers cannot tell them
// from a desktop without windows.
std::vector<Rect> swayWindowFrames() {
  try {
    const std::optional<std::string> tree = askSway(kSwayGetTree);
    if (!tree) return {};
    const std::optional<SwayNode> root = parseSwayTree(*tree);
    return root ? shownSwayWindowFrames(*root) : std::vector<Rect>{};
  } catch (const std::runtime_error&) {
    return {};  // sway did not answer in time: a click then selects the output
  }
}

}  // namespace zol
