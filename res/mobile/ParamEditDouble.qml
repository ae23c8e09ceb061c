// The card of a double parameter.
ParamNumberCard {
    isInt: false
}
