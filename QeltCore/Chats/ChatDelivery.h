#pragma once
// How far an own message got, as its ticks show it.

namespace qelt {

enum class ChatDelivery { sending, failed, sent, delivered, read };

} // namespace qelt
