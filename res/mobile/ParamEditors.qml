import QtQuick
import QtQuick.Layouts
import Holmer.kelb.kelbinterface 1.0
import Holmer.kelb.configparams 1.0

// Makes the card for a parameter by its type.
QtObject {
    property ConfigParams mMcConf: KelbIf.mcConfig()
    property ConfigParams mAppConf: KelbIf.appConfig()

    readonly property Component doubleCard: Component {
        ParamEditDouble {}
    }
    readonly property Component intCard: Component {
        ParamEditInt {}
    }
    readonly property Component enumCard: Component {
        ParamEditEnum {}
    }
    readonly property Component boolCard: Component {
        ParamEditBool {}
    }
    readonly property Component stringCard: Component {
        ParamEditString {}
    }
    readonly property Component bitfieldCard: Component {
        ParamEditBitfield {}
    }
    readonly property Component separator: Component {
        ParamEditSeparator {}
    }
    readonly property Component spacer: Component {
        Item {
            Layout.fillHeight: true
        }
    }

    function createEditor(parent, name, conf) {
        var e = createEditorAny(parent, name, conf)
        if (e && conf.isParamReadOnly(name))
            e.enabled = false
        return e
    }

    function createEditorAny(parent, name, conf) {
        if (!conf) {
            console.log("Config is null, cannot create editor")
            return null
        }
        var c = null
        if (conf.isParamDouble(name))
            c = doubleCard
        else if (conf.isParamInt(name))
            c = intCard
        else if (conf.isParamEnum(name))
            c = enumCard
        else if (conf.isParamBool(name))
            c = boolCard
        else if (conf.isParamQString(name))
            c = stringCard
        else if (conf.isParamBitfield(name))
            c = bitfieldCard
        if (!c) {
            console.log("Parameter " + name + " not found.")
            return null
        }
        return c.createObject(parent, { paramName: name, params: conf })
    }

    function createEditorMc(parent, name) {
        return createEditor(parent, name, mMcConf)
    }

    function createEditorApp(parent, name) {
        return createEditor(parent, name, mAppConf)
    }

    function createEditorCustom(parent, name, customInd) {
        return createEditor(parent, name, KelbIf.customConfig(customInd))
    }

    function createSeparator(parent, text) {
        return separator.createObject(parent, { sepName: text })
    }

    function createSpacer(parent) {
        return spacer.createObject(parent)
    }
}
