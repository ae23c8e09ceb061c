Item {
  /* c
  */ property real v: KelbIf.commands().getValues()
  #include <a.h>
}
