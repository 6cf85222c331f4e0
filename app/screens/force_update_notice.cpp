/*
 * Builds the texts of the blocking update page and accepts an update address only if it parses
 * strictly as http or https with a host.
 */
#include "force_update_notice.h"

#include <QUrl>

namespace tavro {

bool forceUpdateHasDownload(const QString &updateUrl)
{
    const QUrl url(updateUrl.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // The host test turns down an address such as "https:", which has a scheme but names no
    // server.
    return (scheme == u"https" || scheme == u"http") && !url.host().isEmpty();
}

QString ForceUpdateModel::versionsText() const
{
    return QStringLiteral("最低版本 ") + _min + QStringLiteral("，最新版本 ") + _latest;
}

QString ForceUpdateModel::urlText() const
{
    return hasDownload() ? _url
                         : QStringLiteral("更新地址尚未配置。请先从当前安装渠道更新，不能把这一页当成完整的升级入口。");
}

} // namespace tavro
