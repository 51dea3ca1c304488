// The screen of a Wayland session: its picture services (screen_service.h), asked in turn.

#include <stdexcept>

#include "platform/screen/screen_service.h"

namespace zol {

// Walks a fixed list of services until one yields a picture, and turns the three other outcomes
// into the screen's own: nullopt moves on to the next service, a cancel becomes an empty result,
// and any other exception passes to the caller unchanged.
const char* const kNoScreenServiceText =
    "画面を取り込めません。\n"
    "このデスクトップには画面取り込みのサービスがありません。"
    "xdg-desktop-portal と、デスクトップに合ったそのバックエンド"
    "（xdg-desktop-portal-gnome、-kde、-wlr など）をインストールしてから、もう一度お試しください。";
const char* const kNoWindowServiceText =
    "アクティブウィンドウを取り込めません。\n"
    "このデスクトップにはウィンドウを取り込むサービスがありません。"
    "xdg-desktop-portal と、デスクトップに合ったそのバックエンドをインストールしてから、"
    "もう一度お試しください。";

namespace {

class ServiceChainScreen final : public Screen {
 public:
  explicit ServiceChainScreen(std::vector<std::unique_ptr<ScreenService>> services)
      : services_(std::move(services)) {}

  std::optional<ScreenGrab> grab(CaptureTarget target,
                                 const std::function<void()>& taken) override {
    // With services A, B and C, nullopt from A and a picture from B end the loop at B. An empty
    // list falls straight through to the throw below.
    for (const auto& service : services_) {
      std::optional<ScreenGrab> g;
      try {
        g = target == CaptureTarget::Desktop ? service->captureDesktop()
                                             : service->captureActiveWindow();
      } catch (const CaptureCancelled&) {
        return std::nullopt;  // the user's choice: nothing is said
      }
      // `taken` may be empty, and calling an empty std::function would throw. It runs once at
      // most, before the caller has the picture, and not after a cancel or failure.
      if (g) {
        if (taken) taken();
        return g;
      }
    }
    throw std::runtime_error(target == CaptureTarget::Desktop ? kNoScreenServiceText
                                                              : kNoWindowServiceText);
  }

 private:
  // Entries must not be null: grab() dereferences each without a check.
  std::vector<std::unique_ptr<ScreenService>> services_;
};

}  // namespace

std::unique_ptr<Screen> createServiceChainScreen(
    std::vector<std::unique_ptr<ScreenService>> services) {
  return std::make_unique<ServiceChainScreen>(std::move(services));
}

}  // namespace zol
