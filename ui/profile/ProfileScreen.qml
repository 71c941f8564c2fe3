import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Window
import Palvio

// The profile section: who is signed in (with their picture, which can be changed here), the
// businesses they belong to, the account editors, the role and what it may do, the alert
// switches, the theme, the registered devices, the fixed "About" rows and signing out. Loads
// once when it is made, with four placeholder blocks until the staff member has arrived.
Item {
    id: screen
    required property PalvioTheme theme
    property Session session
    property Appearance appearance
    // The root's sign-out, run once the user has confirmed it.
    property var signOut: null
    readonly property ProfileScreenModel model: profile

    ProfileScreenModel {
        id: profile
        session: screen.session
        appearance: screen.appearance
        onNotify: (message, tone) => screen.theme.notify(message, tone)
    }

    Rectangle {
        anchors.fill: parent
        color: screen.theme.background
    }

    Column {
        objectName: "profileSkeletons"
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        visible: profile.loading
        Repeater {
            model: 4
            Skeleton {
                theme: screen.theme
                blockHeight: 84
                radius: 14
            }
        }
    }

    Flickable {
        id: scroller
        objectName: "profilePage"
        anchors.fill: parent
        visible: !profile.loading
        contentHeight: page.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: page
            x: Math.round((scroller.width - width) / 2)
            y: 16
            width: Math.min(scroller.width - 32, 680)
            spacing: 24

            Text {
                objectName: "profileHeading"
                Layout.fillWidth: true
                text: "Profile"
                color: screen.theme.ink
                font.pointSize: screen.theme.points(26)
                font.weight: Font.Bold
                font.letterSpacing: -0.6
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            // 1. Who is signed in.
            Panel {
                objectName: "identityPanel"
                Layout.fillWidth: true
                theme: screen.theme
                accessibleName: profile.name
                RowLayout {
                    width: parent.width
                    spacing: 16
                    Item {
                        Layout.preferredWidth: 68
                        Layout.preferredHeight: 68
                        Avatar {
                            objectName: "profileAvatar"
                            theme: screen.theme
                            size: 68
                            wash: true
                            name: profile.avatarName
                            url: profile.picture
                            serviceBaseUrl: profile.serviceBaseUrl
                        }
                        AbstractButton {
                            id: cameraButton
                            objectName: "changePicture"
                            x: 68 - width + 2
                            y: 68 - height + 2
                            width: 26
                            height: 26
                            enabled: !profile.uploading
                            Accessible.role: Accessible.Button
                            Accessible.name: profile.uploading ? "Saving your picture"
                                                               : "Change picture"
                            Accessible.onPressAction: if (enabled) screen.pickPicture()
                            Keys.onReturnPressed: if (enabled) screen.pickPicture()
                            Keys.onEnterPressed: if (enabled) screen.pickPicture()
                            onClicked: screen.pickPicture()
                            FocusRing { theme: screen.theme; radius: 13 }
                            background: Rectangle {
                                radius: 13
                                color: screen.theme.primary
                                border.width: 2
                                border.color: screen.theme.surface
                            }
                            contentItem: Item {
                                KitIcon {
                                    anchors.centerIn: parent
                                    visible: !profile.uploading
                                    name: "photo_camera"
                                    size: 14
                                    // Readable on the lighter primary of the dark theme too.
                                    color: screen.theme.inkOnPrimary
                                }
                                KitSpinner {
                                    objectName: "pictureProgress"
                                    anchors.centerIn: parent
                                    width: 14
                                    height: 14
                                    visible: profile.uploading
                                    color: "white"
                                    stroke: 2
                                }
                            }
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        spacing: 4
                        Text {
                            objectName: "profileName"
                            Layout.fillWidth: true
                            text: profile.name
                            color: screen.theme.ink
                            font.pointSize: screen.theme.points(18)
                            font.weight: Font.Bold
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                        Text {
                            objectName: "profileEmail"
                            Layout.fillWidth: true
                            text: profile.email
                            color: screen.theme.inkSoft
                            font.pointSize: screen.theme.points(13.5)
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        StatusBadge {
                            objectName: "profileRole"
                            Layout.topMargin: 2
                            visible: label.length > 0
                            theme: screen.theme
                            tone: "brand"
                            label: profile.roleBadge
                        }
                    }
                }
            }

            // 2. The businesses, when there is more than one.
            ProfileSection {
                objectName: "workspaceSection"
                Layout.fillWidth: true
                visible: profile.showsWorkspaces
                theme: screen.theme
                title: "Workspace"
                footnote: "You belong to more than one business. Everything in the app — conversations, contacts, bookings — is whichever is chosen here."
                Repeater {
                    id: workspaceRows
                    model: profile.showsWorkspaces ? profile.workspaces : null
                    ProfileRow {
                        id: workspaceRow
                        required property var model
                        objectName: "workspace_" + model.slug
                        theme: screen.theme
                        iconName: model.current ? "check_circle" : "business"
                        iconColor: model.current ? screen.theme.primary : screen.theme.inkSoft
                        title: model.name
                        value: model.value
                        action: model.current ? null : function() {
                            // The row pressed stops being a Tab stop; the keyboard moves on to
                            // the row of the business left, which becomes the one to press.
                            if (workspaceRow.activeFocus)
                                screen.focusCurrentWorkspace()
                            profile.switchTo(model.slug)
                        }
                    }
                }
            }

            // 3. The account editors.
            ProfileSection {
                objectName: "accountSection"
                Layout.fillWidth: true
                theme: screen.theme
                title: "Account"
                ProfileRow {
                    objectName: "editDetails"
                    theme: screen.theme
                    iconName: "badge"
                    title: "Name, email and phone"
                    value: profile.phoneValue
                    // Without a staff member there is nothing to start the editor from.
                    action: function() { screen.editDetails() }
                }
                ProfileRow {
                    objectName: "changePassword"
                    theme: screen.theme
                    iconName: "lock"
                    title: "Password"
                    value: "Change it"
                    action: function() { screen.changePassword() }
                }
            }

            // 4. The role.
            ProfileSection {
                objectName: "roleSection"
                Layout.fillWidth: true
                theme: screen.theme
                title: "Access"
                ProfileRow {
                    objectName: "rolePermissions"
                    theme: screen.theme
                    iconName: "admin_panel_settings"
                    title: "Role Permissions"
                    value: profile.roleAccess
                    action: function() { screen.showRolePermissions() }
                }
            }

            // 5. The workspace's alerts.
            ProfileSection {
                objectName: "alertSection"
                Layout.fillWidth: true
                theme: screen.theme
                title: "Alerts"
                footnote: "These apply to everyone. Turning one off stops it reaching any phone or browser."
                Item {
                    Layout.fillWidth: true
                    implicitHeight: 18 + 32
                    visible: profile.alertCount === 0
                    Skeleton {
                        objectName: "alertPlaceholder"
                        x: 16
                        y: 16
                        blockWidth: parent.width - 32
                        blockHeight: 18
                        theme: screen.theme
                    }
                }
                Repeater {
                    model: profile.alerts
                    AlertSwitchRow {
                        required property var model
                        objectName: "alert_" + model.key
                        Layout.fillWidth: true
                        theme: screen.theme
                        title: model.label
                        detail: model.description
                        isOn: model.enabled
                        onSwitched: value => profile.toggleAlert(model.key, value)
                    }
                }
            }

            // 6. The theme.
            ProfileSection {
                objectName: "appearanceSection"
                Layout.fillWidth: true
                theme: screen.theme
                title: "Appearance"
                ThemeChoice {
                    objectName: "themeChoice"
                    Layout.fillWidth: true
                    Layout.margins: 12
                    theme: screen.theme
                    mode: profile.themeMode
                    onChosen: mode => profile.chooseTheme(mode)
                }
            }

            // 7. The registered devices.
            ProfileSection {
                objectName: "deviceSection"
                Layout.fillWidth: true
                theme: screen.theme
                title: "Devices"
                footnote: "A phone appears twice because notifications and calls are registered separately. Removing one stops it being told about anything until it signs in again."
                Text {
                    objectName: "noDevices"
                    Layout.fillWidth: true
                    Layout.margins: 16
                    visible: profile.deviceCount === 0
                    text: "No device is registered yet. Allow notifications when asked, and this phone appears here."
                    color: screen.theme.inkSoft
                    font.pointSize: screen.theme.points(13.5)
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Repeater {
                    model: profile.devices
                    ProfileRow {
                        id: deviceRow
                        required property var model
                        required property int index
                        objectName: "device_" + index
                        theme: screen.theme
                        iconName: model.own ? "computer" : model.calls ? "phone_iphone" : "notifications_active"
                        title: model.title
                        value: model.line
                        trailing: Component {
                            IconAction {
                                objectName: "removeDevice"
                                theme: screen.theme
                                iconName: "close"
                                tooltip: "Remove this device"
                                Accessible.description: deviceRow.title + ", " + deviceRow.value
                                onClicked: profile.revoke(deviceRow.model.deviceId)
                            }
                        }
                    }
                }
            }

            // 8. About.
            ProfileSection {
                objectName: "aboutSection"
                Layout.fillWidth: true
                theme: screen.theme
                title: "About"
                ProfileRow {
                    objectName: "aboutVersion"
                    theme: screen.theme
                    iconName: "info"
                    title: "Version"
                    value: profile.version
                }
                ProfileRow {
                    objectName: "aboutPrivacy"
                    theme: screen.theme
                    iconName: "privacy_tip"
                    title: "Privacy policy"
                    value: profile.privacyAddress
                }
                ProfileRow {
                    objectName: "aboutTerms"
                    theme: screen.theme
                    iconName: "description"
                    title: "Terms"
                    value: profile.termsAddress
                }
            }

            // 9. A failed load.
            Text {
                objectName: "profileError"
                Layout.fillWidth: true
                visible: profile.error.length > 0
                text: profile.error
                color: screen.theme.errorInk
                font.pointSize: screen.theme.points(13)
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            // 10. Signing out.
            OutlinedButton {
                id: signOutButton
                objectName: "signOut"
                Layout.fillWidth: true
                implicitHeight: 48
                theme: screen.theme
                text: "Sign out"
                iconName: "logout"
                tint: screen.theme.errorInk
                borderColour: screen.theme.alpha(screen.theme.errorInk, 0.4)
                onClicked: screen.confirmSignOut()
            }
        }
    }

    // Keeps whatever the keyboard reaches inside the page in sight.
    Connections {
        target: screen.Window.window
        function onActiveFocusItemChanged() { screen.reveal(screen.Window.activeFocusItem) }
    }
    function reveal(item) {
        let inside = false
        for (let at = item; at; at = at.parent) {
            if (at === page) {
                inside = true
                break
            }
        }
        if (!inside)
            return
        const top = item.mapToItem(page, 0, 0).y + page.y
        const bottom = top + item.height
        if (top - 16 < scroller.contentY)
            scroller.contentY = Math.max(0, top - 16)
        else if (bottom + 16 > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(scroller.contentHeight - scroller.height,
                                         bottom + 16 - scroller.height)
    }

    function focusCurrentWorkspace() {
        for (let i = 0; i < workspaceRows.count; ++i) {
            const row = workspaceRows.itemAt(i)
            if (row && row.model.current) {
                row.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }
    function pickPicture() {
        if (profile.uploading)
            return
        profile.beginPicture()
        pictureDialog.open()
    }
    function editDetails() {
        if (!profile.hasStaff)
            return
        detailsSheet.edit(profile.staff)
    }
    function changePassword() {
        passwordSheet.begin()
    }
    function showRolePermissions() {
        roleSheet.open()
    }
    function confirmSignOut() {
        signOutDialog.open()
    }

    FileDialog {
        id: pictureDialog
        objectName: "pictureDialog"
        title: "Choose a picture"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Pictures (*.jpg *.jpeg *.png *.webp *.gif *.bmp)"]
        onAccepted: profile.changePicture(selectedFile)
        onRejected: profile.cancelPicture()
    }

    RoleSheet {
        id: roleSheet
        objectName: "roleSheet"
        theme: screen.theme
        title: profile.roleTitle
        permissions: profile.rolePermissions
    }

    DetailsEditorSheet {
        id: detailsSheet
        objectName: "detailsEditor"
        theme: screen.theme
        api: screen.session ? screen.session.api : null
        onClosed: if (result !== undefined) profile.applyStaff(result)
    }

    PasswordEditorSheet {
        id: passwordSheet
        objectName: "passwordEditor"
        theme: screen.theme
        api: screen.session ? screen.session.api : null
        onClosed: if (result === true) screen.theme.notify("Password changed", "success")
    }

    SignOutDialog {
        id: signOutDialog
        objectName: "signOutDialog"
        theme: screen.theme
        onConfirmed: if (typeof screen.signOut === "function") screen.signOut()
    }

    // The plain notice of a workspace switch.
    PlainNotice {
        objectName: "profileNotice"
        theme: screen.theme
        message: profile.notice
        shown: message.length > 0
        anchors.bottomMargin: 24 + screen.theme.notices.bottomInset
    }
}
