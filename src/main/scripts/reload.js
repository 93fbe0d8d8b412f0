window.location.reload()
