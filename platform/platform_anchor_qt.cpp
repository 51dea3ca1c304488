// Keeps the platform library non-empty while its services are being written.
namespace zol::platform { void anchor() {} }
