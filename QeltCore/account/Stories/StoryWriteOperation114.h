#pragma once
// One write of the stories contract, and the request that carries it.

#include "Api/APIRequest.h"
#include "Reports/ReportKinds.h"
#include "Values/JSONValue.h"

#include <QtCore/QString>

#include <array>
#include <optional>
#include <variant>

namespace qelt {

struct StoryWriteOperation114 {
    enum class Case {
        create,
        like,
        view,
        remove,
        comments,
        addComment,
        deleteComment,
        contacts,
        selectSource,
        matchContacts,
        reportStory,
        reportComment,
    };
    static constexpr std::array<Case, 12> allCases{
        Case::create,        Case::like,     Case::view,         Case::remove,        Case::comments,    Case::addComment,
        Case::deleteComment, Case::contacts, Case::selectSource, Case::matchContacts, Case::reportStory, Case::reportComment};

    // The JSON body of a creation, a contacts snapshot, a source selection or a
    // match request, as the stories protocol formed it.
    struct Create { JSONValue body; friend bool operator==(const Create&, const Create&) = default; };
    struct Like { QString id; friend bool operator==(const Like&, const Like&) = default; };
    struct View { QString id; friend bool operator==(const View&, const View&) = default; };
    struct Remove { QString id; friend bool operator==(const Remove&, const Remove&) = default; };
    struct Comments { QString id; friend bool operator==(const Comments&, const Comments&) = default; };
    struct AddComment {
        QString id;
        QString text;
        friend bool operator==(const AddComment&, const AddComment&) = default;
    };
    struct DeleteComment { QString id; friend bool operator==(const DeleteComment&, const DeleteComment&) = default; };
    struct Contacts { JSONValue body; friend bool operator==(const Contacts&, const Contacts&) = default; };
    // None when the selection's body could not be formed.
    struct SelectSource {
        std::optional<JSONValue> body;
        friend bool operator==(const SelectSource&, const SelectSource&) = default;
    };
    struct MatchContacts { JSONValue body; friend bool operator==(const MatchContacts&, const MatchContacts&) = default; };
    struct ReportStory {
        QString id;
        ReportReason reason;
        std::optional<QString> comment;
        friend bool operator==(const ReportStory&, const ReportStory&) = default;
    };
    struct ReportComment {
        QString id;
        ReportReason reason;
        std::optional<QString> comment;
        friend bool operator==(const ReportComment&, const ReportComment&) = default;
    };

    std::variant<Create, Like, View, Remove, Comments, AddComment, DeleteComment, Contacts, SelectSource,
                 MatchContacts, ReportStory, ReportComment>
        value;

    Case kind() const { return Case(value.index()); }

    // Method, path and body of the operation: an empty query, authorised, 20 s.
    // Throws StoryMediaTransport114::Failure invalidPath for an identifier outside
    // [A-Za-z0-9_-]{1,191}, invalidPayload for a comment text or report comment
    // that breaks its rule or a selection without a body.
    APIRequest request() const;

    friend bool operator==(const StoryWriteOperation114&, const StoryWriteOperation114&) = default;
};

// Story, comment and author identifiers, and the session user of a stories call.
inline const QString storyIdentifierPattern114 = QStringLiteral("[A-Za-z0-9_-]{1,191}");

} // namespace qelt
