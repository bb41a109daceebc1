console.log("zelphyr")
