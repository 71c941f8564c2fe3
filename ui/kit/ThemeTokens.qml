import QtQuick

// The colour tokens of the light and dark themes.
QtObject {
    property bool dark: false

    readonly property color primary: dark ? "#60A5FA" : "#2563EB"
    readonly property color inkOnPrimary: "#FFFFFF"
    readonly property color surface: dark ? "#0F1521" : "#FFFFFF"
    readonly property color background: dark ? "#090D14" : "#F8FAFC"
    readonly property color surfaceHighest: dark ? "#16202F" : "#F1F5F9"
    readonly property color outlineVariant: dark ? "#1E293B" : "#E2E8F0"
    readonly property color error: "#B91C1C"
    readonly property color ink: dark ? "#E2E8F0" : "#0F172A"
    readonly property color inkSoft: dark ? "#94A3B8" : "#64748B"
    readonly property color fieldFill: dark ? "#141C28" : "#FFFFFF"

    readonly property string fontFamily: "Noto Sans"
}
