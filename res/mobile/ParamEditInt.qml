// The card of an int parameter.
ParamNumberCard {
    isInt: true
}
