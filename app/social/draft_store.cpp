/*
 * Keeps draft texts in a map and mirrors them to files through draft_store_io. File operations
 * take their path from _file(), where an empty path means the draft has no file and the disk step
 * is skipped. cached() sees only what load() or save() put in the map, so a stored draft has to be
 * loaded first.
 */
#include "draft_store.h"

#include "draft_store_io.h"

namespace tavro {

namespace {

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

} // namespace

DraftStore::DraftStore(QString folder)
    : _folder(std::move(folder))
{
}

DraftStore DraftStore::forAccount(const QString &base, const QString &accountId)
{
    const QString root = base.isEmpty() ? draft_store_io::defaultFolder() : base;
    const std::optional<QString> folder = draft_store_io::accountFolder(root, accountId);
    DraftStore store(folder.value_or(QString()));
    // The store was built with an empty folder, which folder() would turn into the shared default;
    // this flag makes _file() return before that happens.
    store._memoryOnly = !folder;
    return store;
}

QString DraftStore::folder() const
{
    return _folder.isEmpty() ? draft_store_io::defaultFolder() : _folder;
}

QString DraftStore::_file(const QString &conversationId) const
{
    if (_memoryOnly)
        return {};
    return draft_store_io::draftFile(folder(), conversationId).value_or(QString());
}

QString DraftStore::load(const QString &conversationId)
{
    const QString path = _file(conversationId);
    if (path.isEmpty())
        return {};
    const QString text = draft_store_io::read(path);
    if (!isBlank(text))
        _texts.insert(conversationId, text);
    return text;
}

QString DraftStore::cached(const QString &conversationId) const
{
    return _texts.value(conversationId);
}

void DraftStore::save(const QString &conversationId, const QString &text)
{
    if (isBlank(text))
        _texts.remove(conversationId);
    else
        _texts.insert(conversationId, text);
    // A blank text is written too, so that the file does not bring the earlier draft back on the
    // next load().
    const QString path = _file(conversationId);
    if (!path.isEmpty())
        draft_store_io::write(path, text);
}

void DraftStore::clear(const QString &conversationId)
{
    _texts.remove(conversationId);
    const QString path = _file(conversationId);
    if (!path.isEmpty())
        draft_store_io::remove(path);
}

} // namespace tavro
