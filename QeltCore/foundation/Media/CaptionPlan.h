#pragma once
// How picked photos with their captions become messages: one album carrying the first
// caption, unless a later photo has a caption of its own; then one message per photo.

#include "Values/Trimming.h"

#include <QtCore/QString>

#include <optional>
#include <utility>
#include <vector>

namespace qelt {

struct CaptionPlan {
    template<typename Item>
    struct Message {
        std::vector<Item> items;
        std::optional<QString> text;
        friend bool operator==(const Message&, const Message&) = default;
    };

    template<typename Item>
    static std::vector<Message<Item>> plan(const std::vector<std::pair<Item, std::optional<QString>>>& pairs)
    {
        std::vector<Message<Item>> out;
        if (pairs.empty())
            return out;
        const auto caption = [](const std::optional<QString>& text) -> std::optional<QString> {
            if (!text)
                return std::nullopt;
            QString trimmed = qelt::trimmed(*text);
            if (trimmed.isEmpty())
                return std::nullopt;
            return trimmed;
        };
        bool laterCaption = false;
        for (size_t i = 1; i < pairs.size(); ++i)
            laterCaption = laterCaption || caption(pairs[i].second).has_value();
        if (laterCaption) {
            for (const auto& [item, text] : pairs)
                out.push_back(Message<Item>{{item}, caption(text)});
            return out;
        }
        Message<Item> album;
        for (const auto& pair : pairs)
            album.items.push_back(pair.first);
        album.text = caption(pairs.front().second);
        out.push_back(std::move(album));
        return out;
    }
};

} // namespace qelt
