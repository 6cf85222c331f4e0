import QtQuick
import Tavro

// The signed-in account's avatar; follows the account controller.
UserProfileAvatar {
    id: own
    property AuthController auth

    OwnIdentity {
        id: identity
        auth: own.auth
    }
    avatarPng: identity.avatarPng
    label: identity.avatarLabel
}
