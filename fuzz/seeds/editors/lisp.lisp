(define x (set-current-rel 0.5)) ; go
"key": 1
@const-start
