/*
 * Turns an exception thrown while opening the import log into a DataFolderProblem, and words it
 * for an alert. of() sorts the exception by its dynamic type into a Reason, keeping the
 * exception's sentence as the detail and the folder with its control characters escaped. title(),
 * sentence() and advice() then word that reason, and notice() joins them into one AppNotice.
 */
#include "app/model/data_folder_problem.h"

#include "app/model/sentence_text.h"
#include "app/model/shown_name.h"
#include "core/landing/import_log.h"
#include "platform/file_system_error.h"
#include "platform/text.h"

#include <QCoreApplication>

#include <cerrno>

namespace quillomar::app {

namespace {

using Reason = DataFolderProblem::Reason;

// Looks up each text under the DataFolderProblem context, so every string below shares one
// translation context.
QString tr(const char* text) { return QCoreApplication::translate("quillomar::app::DataFolderProblem", text); }

// ENOSPC and EDQUOT both read as full, and EACCES and EPERM both read as permission; any other
// number becomes other, which leaves the detail to say what happened.
Reason reasonOfErrno(int error) {
    switch (error) {
    case EROFS: return Reason::readOnly;
    case ENOSPC:
    case EDQUOT: return Reason::full;
    case EACCES:
    case EPERM: return Reason::permission;
    case EIO: return Reason::diskError;
    default: return Reason::other;
    }
}

// busy is the only cause that maps to inUse; damaged and other leave the switch and become other,
// whose sentence shows the detail.
Reason reasonOf(const ImportLogError& error) {
    using Cause = ImportLogError::Cause;
    switch (error.cause()) {
    case Cause::readOnly: return Reason::readOnly;
    case Cause::diskFull: return Reason::full;
    case Cause::permission: return Reason::permission;
    case Cause::ioError: return Reason::diskError;
    case Cause::busy: return Reason::inUse;
    case Cause::damaged:
    case Cause::other: break;
    }
    return Reason::other;
}

} // namespace

// ImportLogError is tried before FileSystemError; any other exception keeps the default reason
// other, so its sentence carries the detail.
DataFolderProblem DataFolderProblem::of(const std::exception& error, const std::filesystem::path& folder) {
    DataFolderProblem problem;
    problem.folder = QString::fromStdString(text::escapingControls(folder.string()));
    problem.detail = sentenceText(error);
    if (const auto* logError = dynamic_cast<const ImportLogError*>(&error)) {
        problem.reason = reasonOf(*logError);
    } else if (const auto* fileError = dynamic_cast<const FileSystemError*>(&error)) {
        problem.reason = reasonOfErrno(fileError->errorNumber());
    }
    return problem;
}

QString DataFolderProblem::title() const {
    // The four reasons where writing failed share the write title; inUse, other and any reason not
    // listed here fall through to the use title.
    switch (reason) {
    case Reason::readOnly:
    case Reason::full:
    case Reason::permission:
    case Reason::diskError: return tr("Quillomar can't write to its data folder.");
    case Reason::inUse:
    case Reason::other: break;
    }
    return tr("Quillomar can't use its data folder.");
}

QString DataFolderProblem::sentence() const {
    // The folder ends its sentence, so that an alert can keep it whole on one line.
    switch (reason) {
    case Reason::readOnly:
        return tr("Quillomar keeps its record of what it has copied in “%1”. The disk holding that folder is "
                  "read-only.")
            .arg(folder);
    case Reason::full:
        return tr("Quillomar keeps its record of what it has copied in “%1”. The disk holding that folder is full.")
            .arg(folder);
    case Reason::permission:
        return tr("Quillomar keeps its record of what it has copied in “%1”. It is not allowed to write there.")
            .arg(folder);
    case Reason::diskError:
        return tr("Quillomar keeps its record of what it has copied in “%1”. The disk holding that folder reported "
                  "an error.")
            .arg(folder);
    case Reason::inUse:
        return tr("Quillomar keeps its record of what it has copied in “%1”. Another program is using it.")
            .arg(folder);
    case Reason::other: break;
    }
    // Only this case appends the detail, so it reads "… It could not be used: <detail>".
    return tr("Quillomar keeps its record of what it has copied in “%1”. It could not be used: %2").arg(folder, detail);
}

QString DataFolderProblem::advice() { return tr("Once it can be used, click Try again."); }

// The sentence and the advice are joined with one space to make the notice's body.
AppNotice DataFolderProblem::notice() const { return {title(), sentence() + QStringLiteral(" ") + advice()}; }

} // namespace quillomar::app
