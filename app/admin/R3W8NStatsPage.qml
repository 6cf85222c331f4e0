import QtQuick
import QtQuick.Layouts
import Tavro

// The console's statistics page: what the server reports about itself, loaded once when the
// page opens, in six cards; the failure of either request alone, centred.
Item {
    id: page
    property AuthController auth
    property var openPage

    AdminStatsState {
        id: pageState
        objectName: "adminStatsState"
        auth: page.auth
    }

    TavroText {
        objectName: "adminStatsError"
        visible: pageState.phase === AdminStatsState.Failed
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 48)
        text: pageState.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        textStyle: TavroTheme.BodyLarge
        color: TavroTheme.error
    }
    R3W8NSpinner {
        objectName: "adminStatsSpinner"
        anchors.centerIn: parent
        running: pageState.phase === AdminStatsState.Loading
    }

    // Qt 6.4's qmllint does not see the page's ids from inside a component or delegate.
    // qmllint disable unqualified
    component Card: TavroCard {
        id: card
        property string heading
        property int glyph: R3W8NStatsIcon.None
        default property alias body: inner.data
        width: cards.width
        implicitHeight: header.height + inner.implicitHeight + 2 * padding + 10
        Row {
            id: header
            spacing: 8
            R3W8NStatsIcon {
                visible: card.glyph !== R3W8NStatsIcon.None
                anchors.verticalCenter: parent.verticalCenter
                glyph: card.glyph
                color: TavroTheme.primary
            }
            TavroText {
                text: card.heading
                textFormat: Text.PlainText
                textStyle: TavroTheme.TitleMedium
                color: TavroTheme.onSurface
            }
        }
        Column {
            id: inner
            y: header.height + 10
            width: parent.width
            spacing: 6
        }
    }
    // qmllint enable unqualified
    component Line: TavroText {
        property bool small: false
        width: parent ? parent.width : 0
        visible: text !== ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        textStyle: small ? TavroTheme.BodySmall : TavroTheme.BodyMedium
        color: small ? TavroTheme.onSurfaceVariant : TavroTheme.onSurface
    }

    Flickable {
        objectName: "adminStatsCards"
        visible: pageState.phase === AdminStatsState.Shown
        anchors.fill: parent
        contentHeight: cards.implicitHeight + 32
        clip: true
        Column {
            id: cards
            x: (page.width - width) / 2
            y: 12
            width: Math.min(page.width - 32, 760)
            spacing: 12

            Card {
                objectName: "adminStatsOverview"
                heading: "服务器概览"
                glyph: R3W8NStatsIcon.Server
                Line { text: pageState.overviewNote }
                Line { text: pageState.identityLine }
                Line { text: pageState.sampledLine; small: true }
                Line { text: pageState.containerLine }
                Line { text: pageState.scopeNote; small: true }
            }
            Card {
                objectName: "adminStatsResources"
                heading: "资源使用"
                glyph: R3W8NStatsIcon.Layers
                Row {
                    id: rings
                    width: parent.width
                    spacing: 8
                    // qmllint disable unqualified
                    Repeater {
                        model: pageState.rings
                        R3W8NResourceRing {
                            required property var modelData
                            width: (rings.width - 2 * rings.spacing) / 3
                            title: modelData.title
                            ratio: modelData.ratio
                            percent: modelData.percent
                            value: modelData.value
                            caption: modelData.caption
                        }
                    }
                    // qmllint enable unqualified
                }
                Line { text: pageState.containerCpuLine; small: true }
            }
            Card {
                objectName: "adminStatsNetwork"
                heading: "网络与连接数"
                Line { text: pageState.networkText }
            }
            Card {
                objectName: "adminStatsRequests"
                heading: "业务指标"
                Line { text: pageState.requestsText }
            }
            Card {
                objectName: "adminStatsTrend"
                heading: "资源趋势"
                Line { text: pageState.trendCaption }
                CpuTrendChart {
                    objectName: "adminStatsChart"
                    visible: pageState.showsChart
                    width: parent.width
                    height: visible ? 132 : 0
                    points: pageState.trendPoints
                    ready: pageState.trendReady
                    lineColor: TavroTheme.primary
                    mutedColor: TavroTheme.outline
                }
            }
            Card {
                objectName: "adminStatsRanking"
                heading: "文件额度排行"
                glyph: R3W8NStatsIcon.Storage
                Repeater {
                    model: pageState.ranking
                    Column {
                        id: entry
                        required property var modelData
                        width: parent.width
                        spacing: 4
                        RowLayout {
                            width: parent.width
                            TavroText {
                                Layout.fillWidth: true
                                text: entry.modelData.title
                                textFormat: Text.PlainText
                                textStyle: TavroTheme.BodyMedium
                                color: TavroTheme.onSurface
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            TavroText {
                                text: entry.modelData.usage
                                textFormat: Text.PlainText
                                textStyle: TavroTheme.BodySmall
                                color: TavroTheme.onSurfaceVariant
                            }
                        }
                        Rectangle {
                            width: parent.width
                            height: 4
                            radius: 2
                            color: TavroTheme.outlineVariant
                            Rectangle {
                                width: parent.width * entry.modelData.fill
                                height: parent.height
                                radius: 2
                                color: TavroTheme.primary
                            }
                        }
                    }
                }
            }
        }
    }
}
